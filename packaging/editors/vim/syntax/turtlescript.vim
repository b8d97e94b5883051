" Vim syntax file
" Language:    turtle script (*.trt), the command lines of the turtle-graphics
"              interpreter `turtle`
" The seven words of the language, numbers, macro names (where a macro is
" defined, and every other word, which can only call one) and the line
" commands, which stand alone on their line (load with a file's name).
" Words end at a blank, a colon or an equals sign; case matters.

if exists("b:current_syntax")
  finish
endif

syn case match

" Any word that is no command calls a macro.
syn match turtlescriptMacroName "[^ \t:=0-9][^ \t:=]*"
syn match turtlescriptNumber "\d\+"
syn match turtlescriptCommand "\<\(forward\|left\|right\|up\|down\|repeat\)\ze\([ \t:=0-9]\|$\)"
syn match turtlescriptMacro "\<macro\ze\([ \t:=]\|$\)" nextgroup=turtlescriptDefinedName skipwhite
syn match turtlescriptDefinedName "[ \t:=]*[^ \t:=]\+" contained
syn match turtlescriptLineCommand "^\(help\|list\|nomacro\|clear\|exit\|EXIT\)$"
syn match turtlescriptLoad "^load" nextgroup=turtlescriptFileName
syn match turtlescriptFileName ".*" contained

hi def link turtlescriptCommand Statement
hi def link turtlescriptMacro Keyword
hi def link turtlescriptMacroName Function
hi def link turtlescriptDefinedName Function
hi def link turtlescriptNumber Number
hi def link turtlescriptLineCommand PreProc
hi def link turtlescriptLoad PreProc
hi def link turtlescriptFileName String

let b:current_syntax = "turtlescript"
