/* A static program that does nothing: StatusLineBenchmark times its start as
   the floor under a harbex-statusline run. */
int main(void) { return 0; }
