// A free function of nine lines: named.
namespace sdb::app {

int Build(int rows) {
  int height = 0;
  for (int row = 0; row < rows; ++row) {
    height += 2;
    height += 1;
  }
  height += 1;
  return height;
}

}  // namespace sdb::app
