// Tamil → Latin. A consonant with the pulli at the end of a word is written bare.
//
// The scheme is the text between the two backquotes, in the format of parseScheme
// (engine.js). The backend builds the same text into itself and transliterates song and
// verse text for search with it, so this file is the one place the table lives: keep the
// text free of backquotes, "${" and backslashes.
import { parseScheme } from './engine.js';

export default parseScheme(`
virama: 0BCD
inherent-vowel: a
word-final-virama-vowel:
vowels:
  0B85 a; 0B86 aa; 0B87 i; 0B88 ee; 0B89 u; 0B8A oo; 0B8E e; 0B8F e; 0B90 ai; 0B92 o;
  0B93 o; 0B94 au; 0B83 h
compounds:
  0B95+0BCD+0B95 kk; 0B99+0BCD+0B95 ng; 0B9A+0BCD+0B9A cch; 0B9E+0BCD+0B9A nj;
  0B9F+0BCD+0B9F tt; 0BA3+0BCD+0B9F nd; 0BA4+0BCD+0BA4 th; 0BA8+0BCD+0BA4 nth;
  0BAA+0BCD+0BAA pp; 0BAE+0BCD+0BAA mp; 0BAF+0BCD+0BAF yy; 0BB2+0BCD+0BB2 ll;
  0BB5+0BCD+0BB5 vv; 0BB3+0BCD+0BB3 ll; 0BB1+0BCD+0BB1 tr; 0BA9+0BCD+0BB1 ndr;
  0B95+0BCD+0BB7 ksh
consonants:
  0B95 k; 0B99 ng; 0B9A ch; 0B9C j; 0B9E nj; 0B9F t; 0BA3 n; 0BA4 th; 0BA8 n; 0BA9 n;
  0BAA p; 0BAE m; 0BAF y; 0BB0 r; 0BB2 l; 0BB5 v; 0BB4 zh; 0BB3 l; 0BB1 r; 0BB7 sh;
  0BB8 s; 0BB9 h
modifiers:
  0BBE aa; 0BBF i; 0BC0 ee; 0BC1 u; 0BC2 oo; 0BC6 e; 0BC7 e; 0BC8 ai; 0BCA o; 0BCB o;
  0BCC au
`);
