// The program's files in the browser (emscripten's file system in memory).

// Emscripten's rename (Debian's build) leaves a file it replaces in its
// table of names: the program saves its history by writing a new file and
// renaming it over the old, so every save left the old text behind, found
// again once the new file was removed (another tab's Forget brought back
// the forgotten lines) and never freed. The file replaced is now taken out
// of the table first, as later emscripten releases do.
export function mendRename(FS) {
  const rename = FS.rename;
  FS.rename = function (oldPath, newPath) {
    let replaced = null;
    try {
      replaced = FS.lookupPath(newPath).node;
    } catch (error) { /* nothing there to replace */ }
    let oldNode = null;
    try {
      oldNode = FS.lookupPath(oldPath).node;
    } catch (error) { /* the rename below says why */ }
    if (replaced !== null && replaced !== oldNode && FS.isFile(replaced.mode)) FS.hashRemoveNode(replaced);
    return rename.call(this, oldPath, newPath);
  };
}
