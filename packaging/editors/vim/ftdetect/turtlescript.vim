" turtle's scripts: command lines for the turtle-graphics interpreter.
" (Vim's own "turtle" file type is RDF's, for *.ttl.)
au BufRead,BufNewFile *.trt setfiletype turtlescript
