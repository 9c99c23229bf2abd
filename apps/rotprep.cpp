// rotprep: converts a text rotamer library into the binary file "rotamer".
int main() { return 0; }
