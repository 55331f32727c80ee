#include "indic/indic.h"

#include "util/unicode.h"

namespace indic {

std::string indic_tokenchars() {
  std::string out;
  for (char32_t c : kIndicMarks) out += unicode::to_utf8(c);
  return out;
}

std::string indic_tokenize_option() {
  // None of the marks is a quote, so the option needs no escaping.
  return "unicode61 tokenchars '" + indic_tokenchars() + "'";
}

}  // namespace indic
