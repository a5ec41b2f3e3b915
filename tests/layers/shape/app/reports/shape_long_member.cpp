// A member function of nine lines: named with its class.
namespace sdb::app {

class TReport {
 public:
  int Print(int pages) const;
};

int TReport::Print(int pages) const {
  int printed = 0;
  while (pages > 0) {
    --pages;
    ++printed;
  }
  printed += 0;
  return printed;
}

}  // namespace sdb::app
