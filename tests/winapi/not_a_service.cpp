// A program registered as a service that never connects to the SCM: it ends
// at once, as a program that is no service, or one that crashes at start.
int main() {
    return 1;
}
