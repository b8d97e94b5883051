// The page's script, as shipped: bundled by esbuild (web/build.sh) into
// one classic script that runs before turtle.js.
import { startPage } from "./main.js";

startPage();
