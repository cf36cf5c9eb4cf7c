#include <iostream>
#include <string>
#include <vector>

#include "tools/check/check_tool.h"

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return vornix7::RunCheckTool(args, std::cout, std::cerr);
}
