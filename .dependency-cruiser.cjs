// The rules the page modules keep (checked by `make test`, see scripts/test):
// a tab folder never imports another tab, the shared layers never import a tab, the stage
// and the transliteration are entered through their index.js, and no module imports itself
// back through others.
const TABS = 'songs|bible|events|themes|screens|settings';

module.exports = {
  forbidden: [
    {
      name: 'no-cross-tab',
      comment: 'A tab gets what it needs from another tab handed in by the console (ui/js/app/).',
      severity: 'error',
      from: { path: `^ui/js/(${TABS}|media)/` },
      to: { path: `^ui/js/(${TABS})/`, pathNot: '^ui/js/$1/' },
    },
    {
      name: 'shared-layers-know-no-tab',
      comment: 'core/, components/, stage/, translit/ and live/ serve every tab and know none.',
      severity: 'error',
      from: { path: '^ui/js/(core|components|stage|translit|live)/' },
      to: { path: `^ui/js/(${TABS})/` },
    },
    {
      name: 'team-pages-stand-apart',
      comment: 'The phones\' pages (team/) are served alone by their own server: they import only core/, components/, live/, the stage and the transliteration through index.js, and their own folder; no tab and no app/ page imports them.',
      severity: 'error',
      from: { path: '^ui/js/team/' },
      to: { path: `^ui/js/(${TABS}|media|app)/` },
    },
    {
      name: 'team-pages-never-reach-the-bridge',
      comment: 'The team server serves no command bridge (core/api.js): a phone page that reached it, however indirectly (a stage module, a live/ helper), would fail to load.',
      severity: 'error',
      from: { path: '^ui/js/team/' },
      to: { path: '^ui/js/core/api[.]js$', reachable: true },
    },
    {
      name: 'nothing-imports-team',
      severity: 'error',
      from: { path: '^ui/js/', pathNot: '^ui/js/team/' },
      to: { path: '^ui/js/team/' },
    },
    {
      name: 'only-the-console-imports-app',
      severity: 'error',
      from: { path: '^ui/js/', pathNot: '^ui/js/app/' },
      to: { path: '^ui/js/app/' },
    },
    {
      name: 'core-is-the-bottom',
      comment: 'core/ is what everything else stands on, so it imports nothing above it.',
      severity: 'error',
      from: { path: '^ui/js/core/' },
      to: { path: '^ui/js/', pathNot: '^ui/js/core/' },
    },
    {
      name: 'components-are-generic',
      comment: 'Widgets get domain knowledge handed in; they import only core/ and each other.',
      severity: 'error',
      from: { path: '^ui/js/components/' },
      to: { path: '^ui/js/', pathNot: '^ui/js/(components|core)/' },
    },
    {
      name: 'one-door-into-stage-and-translit',
      comment: 'Outside their folders, the renderer and the transliteration are used through index.js only.',
      severity: 'error',
      from: { path: '^ui/js/', pathNot: '^ui/js/(stage|translit)/' },
      to: { path: '^ui/js/(stage|translit)/', pathNot: '^ui/js/(stage|translit)/index[.]js$' },
    },
    {
      name: 'no-circular',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    {
      name: 'not-to-unresolvable',
      comment: 'An import that names no file fails only when the page loads it.',
      severity: 'error',
      from: {},
      to: { couldNotResolve: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '^ui/fonts/' },
    moduleSystems: ['es6'],
  },
};
