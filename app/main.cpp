// Quorlin's entry point. The program is still being assembled: until the
// tethering stack and the front end land, it says so and exits.
#include <cstdio>

int main() {
    std::puts("Quorlin: the program is not built yet; this build holds the platform layer and its tests.");
    return 0;
}
