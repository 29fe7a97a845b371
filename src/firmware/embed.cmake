# Writes a C++ source holding the bytes of IN as the built-in firmware image.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
math(EXPR len "${n} / 2")
file(WRITE "${OUT}" "#include \"builtin_image.h\"\nnamespace firmware {\nstatic const unsigned char kData[] = {${bytes}};\nconst unsigned char* builtin_image_data() { return kData; }\nstd::size_t builtin_image_size() { return ${len}; }\n}\n")
