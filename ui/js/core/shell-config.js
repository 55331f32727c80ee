// Which transport ui/js/api.js uses. Both shells answer this path themselves (the
// desktop window with its own schemes, the browser shell with HTTP); this file is what
// any other server hands out: the browser shell's settings, exactly as that shell
// writes them (a C++ test compares the two).
export default Object.freeze({"shell":"browser","ipc":"/__ipc/","emit":"/__shell/emit","dialog":null,"asset":"/__asset/","events":"/__events","upload":"/__shell/upload","trace":false});
