#include "travanel_version.hpp"

int main(int argc, char** argv) { return 0; }
