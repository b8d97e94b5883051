// What this visit of the page is: opened with a link's program, and shown
// as the screen alone (an embed) or as the whole page.
import { readFragment } from "./link.js";

export const link = readFragment(location.hash);
export const viewOnly = link.view;
