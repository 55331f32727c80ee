// Keys whose name differs between engines.

// WebKitGTK reports Shift+Tab as key "Unidentified" (GTK turns it into ISO_Left_Tab), with
// code "Tab"; Chromium reports key "Tab". Both mean the same key to the user.
export function isTabKey(e) {
  return e.key === 'Tab' || e.code === 'Tab';
}
