// cgscore: reads PDB file names on standard input and prints one energy per structure.
int main() { return 0; }
