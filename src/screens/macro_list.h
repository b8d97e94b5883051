/*
 * Declares the screen that lists the defined macros over the drawing area.
 */
#pragma once

void ShowMacroList();
