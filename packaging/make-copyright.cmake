# cmake -DIN=copyright.in -DOUT=copyright -DOFL=LICENSE-inter.txt -DISC=LICENSE-lucide.txt
#       -DLICENSE=... -DHOMEPAGE=... -P make-copyright.cmake
# Fills the machine-readable copyright file with the full licence texts the font and icon
# packages ship, laid out as its format wants (each line indented, blank lines as " .").
function(as_license_text file out)
  file(READ ${file} text)
  string(REGEX REPLACE "\r" "" text "${text}")
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()
# The OFL file starts with the fonts' copyright line, which the Files stanzas carry.
file(STRINGS ${OFL} ofl_lines)
file(READ ${OFL} ofl_all)
string(FIND "${ofl_all}" "This Font Software is licensed" at)
string(SUBSTRING "${ofl_all}" ${at} -1 ofl_body)
file(WRITE ${OUT}.ofl "${ofl_body}")
as_license_text(${OUT}.ofl OFL_TEXT)
file(REMOVE ${OUT}.ofl)
as_license_text(${ISC} ISC_TEXT)
set(CANDLEWICK_LICENSE_SPDX ${LICENSE})
set(CANDLEWICK_HOMEPAGE ${HOMEPAGE})
configure_file(${IN} ${OUT} @ONLY)
