// The real program with team sharing on, for the team page tests in WebKitGTK: the devices'
// server on 127.0.0.1 only (any free port), the console's commands over its bridge, and a
// restart on the same data folder (team.json keeps the joined devices).
//
//   const team = useTeamProgram();   // in a describe: starts it before, stops it after
//   team.origin, team.code, await team.ipc(cmd, args), await team.restart()
import { beforeAll, afterAll, expect, inject } from 'vitest';
import { startProgram } from '../e2e/program.js';

export function useTeamProgram() {
  let app = null;
  const team = {
    origin: null,
    code: null,
    async ipc(cmd, args = {}) {
      const res = await fetch(`${app.origin}/__ipc/${cmd}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Cookie: `candlewick_${app.port}=${app.token}` },
        body: JSON.stringify(args),
      });
      const j = await res.json();
      if (!j.ok) throw new Error(`${cmd}: ${JSON.stringify(j)}`);
      return j.value;
    },
    /** Ends the program (the test may look at the page meanwhile) and starts it again on the same data. */
    async stop() {
      expect(await app.stop({ keepData: true })).toBe(0);
    },
    async start() {
      app = await startProgram({ exe: inject('programExe'), dataDir: app.dataDir });
    },
  };
  beforeAll(async () => {
    process.env.CANDLEWICK_TEAM_HOST = '127.0.0.1';
    process.env.CANDLEWICK_TEAM_PORT = '0';
    app = await startProgram({ exe: inject('programExe') });
    const on = await team.ipc('set_team_sharing', { enabled: true });
    team.origin = `http://127.0.0.1:${on.port}`;
    team.code = on.join_code;
  });
  afterAll(async () => {
    if (app) expect(await app.stop(), 'the program ends cleanly on SIGTERM').toBe(0);
  });
  return team;
}
