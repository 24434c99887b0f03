/*
 * Hands the command line to the shell, whose result becomes the exit code.
 */
#include "shell/Module1.h"

int main(int argc, char** argv) {
    return kelvora::shell::Main(argc, argv);
}
