// The pages' transliteration engine as a filter, for the backend test that compares the
// two engines: each line of standard input transliterated with the scheme named by the
// first argument, one output line per input line.
import { readFileSync } from 'node:fs';
import { transliterate } from '../../../ui/js/translit/index.js';

const code = process.argv[2];
const lines = readFileSync(0, 'utf8').split('\n');
if (lines.at(-1) === '') lines.pop();
process.stdout.write(lines.map((line) => `${transliterate(line, code)}\n`).join(''));
