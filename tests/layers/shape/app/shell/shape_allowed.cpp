// A long source with a long function, both on the trial's allow list: not named.
namespace sdb::app {

class TAllowed {
 public:
  int Build(int rows) const;
};

int TAllowed::Build(int rows) const {
  int height = 0;
  for (int row = 0; row < rows; ++row) {
    height += 1;
    height += 1;
    height += 1;
    height += 1;
  }
  return height;
}

//
//
//
//
}  // namespace sdb::app
