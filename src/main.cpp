// The program's entry.
#include "store/app_main.h"

int main(int argc, char** argv) { return store::run_app(argc, argv); }
