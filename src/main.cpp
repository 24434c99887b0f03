#include <cstdio>

int main() {
    std::puts("Quelt Kelvora: the main window is not built yet.");
    return 0;
}
