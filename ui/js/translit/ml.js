// Malayalam → Latin. A word that ends in a consonant with the virama is written with a
// final "u", the half-u that Malayalam speakers pronounce there.
//
// The scheme is the text between the two backquotes, in the format of parseScheme
// (engine.js). The backend builds the same text into itself and transliterates song and
// verse text for search with it, so this file is the one place the table lives: keep the
// text free of backquotes, "${" and backslashes.
import { parseScheme } from './engine.js';

export default parseScheme(`
virama: 0D4D
inherent-vowel: a
word-final-virama-vowel: u
vowels:
  0D05 a; 0D06 aa; 0D07 i; 0D08 ee; 0D09 u; 0D0A oo; 0D0B ru; 0D0E e; 0D0F e; 0D10 ai;
  0D12 o; 0D13 o; 0D14 au
compounds:
  0D15+0D4D+0D15 kk; 0D17+0D4D+0D17 gg; 0D19+0D4D+0D19 ng; 0D1A+0D4D+0D1A cch;
  0D1C+0D4D+0D1C jj; 0D1E+0D4D+0D1E nj; 0D1F+0D4D+0D1F tt; 0D23+0D4D+0D23 nn;
  0D24+0D4D+0D24 tth; 0D26+0D4D+0D26 ddh; 0D26+0D4D+0D27 ddh; 0D28+0D4D+0D28 nn;
  0D28+0D4D+0D24 nth; 0D19+0D4D+0D15 nk; 0D23+0D4D+0D1F nd; 0D2C+0D4D+0D2C bb;
  0D2A+0D4D+0D2A pp; 0D2E+0D4D+0D2E mm; 0D2F+0D4D+0D2F yy; 0D32+0D4D+0D32 ll;
  0D35+0D4D+0D35 vv; 0D36+0D4D+0D36 sh; 0D38+0D4D+0D38 s; 0D15+0D4D+0D38 ks;
  0D1E+0D4D+0D1A nch; 0D15+0D4D+0D37 ksh; 0D2E+0D4D+0D2A mp; 0D31+0D4D+0D31 tt;
  0D28+0D4D+0D31 nt; 0D28+0D4D+0D24+0D4D+0D2F nthy
consonants:
  0D15 k; 0D16 kh; 0D17 g; 0D18 gh; 0D19 ng; 0D1A ch; 0D1B chh; 0D1C j; 0D1D jh; 0D1E nj;
  0D1F d; 0D20 dt; 0D21 d; 0D22 dd; 0D23 n; 0D24 th; 0D25 th; 0D26 d; 0D27 dh; 0D28 n;
  0D2A p; 0D2B ph; 0D2C b; 0D2D bh; 0D2E m; 0D2F y; 0D30 r; 0D32 l; 0D35 v; 0D36 sh;
  0D37 sh; 0D38 s; 0D39 h; 0D33 l; 0D34 zh; 0D31 r
modifiers:
  0D41+0D4D u; 0D3E aa; 0D3F i; 0D40 ee; 0D41 u; 0D42 oo; 0D43 ru; 0D46 e; 0D47 e;
  0D48 ai; 0D4A o; 0D4B o; 0D4C au; 0D57 au; 0D03 a
# The last entry is the dot reph of the old orthography (U+0D4E, written before the
# consonant it precedes, as in the 1910 Bible): an "r" like the chillu of r. Without it
# the sign would stay in the Latin text as a stray Malayalam mark.
finals: 0D7D l; 0D7E l; 0D7A n; 0D7B n; 0D7C r; 0D7F k; 0D4E r
nasal: 0D02 m
`);
