#include <iostream>
#include <string>
#include <vector>

#include "app/cli/CliMain.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return keymill::cli::RunCli(args, std::cout, std::cerr);
}
