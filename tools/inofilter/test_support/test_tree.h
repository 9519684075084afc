// A small tree of files in a fresh temporary directory, for end-to-end tests.
#ifndef INOFILTER_TEST_SUPPORT_TEST_TREE_H_
#define INOFILTER_TEST_SUPPORT_TEST_TREE_H_

#include <string>

// The tree holds:
//   a, b        files
//   a_link      a hard link to a
//   sym         a symbolic link to a
//   dangling    a symbolic link to nothing
//   "cr\r"      a file whose name ends in a carriage return
//   dir/c       a file in a directory
// and goes when the object does.
class Tree {
 public:
  Tree();
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& name) const { return root_ + "/" + name; }

  // Makes a file, or a directory when name ends in a slash, and the
  // directories it lies in.
  void write(const std::string& name, const std::string& content) const;

  // The identity line of an entry, "DEVICE INODE", taken independently.
  std::string identity(const std::string& name) const;

  // Replaces each {NAME} with the identity of entry NAME.
  std::string expand(const std::string& text) const;

 private:
  std::string root_;
};

#endif  // INOFILTER_TEST_SUPPORT_TEST_TREE_H_
