// The PHILTRONE executable: the runner joined with the game's compiled scripts.
int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  return 0;
}
