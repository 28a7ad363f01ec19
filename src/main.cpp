// Zeph: an arcade puzzle game. Everything happens in runZeph().
#include "App.h"

int main() { return runZeph(); }
