// Folders as the command line walks them: listed sorted, a link to a folder
// never walked into (a loop of links ends), made once, refused by number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/files_in.h"
#include "support/scratch_dir.h"

namespace qp {
namespace {

TEST(FolderWalk, FoldersAreListedSortedLinksAreNotFoldersAndMadeOnce) {
  ScratchDir dir;
  dir.MakeDir("art");
  dir.MakeDir("art/lights");
  dir.WriteFile("art/wall.png", "w");
  dir.WriteFile("art/#water.png", "x");
  dir.Symlink("..", "art/up");  // a loop, were it walked
  const auto files = test::FileSystemIn(dir.fd());
  int error = -1;
  const std::vector<FolderEntry> entries = files->ListFolder("art", error);
  ASSERT_EQ(entries.size(), 4u);
  const char* names[] = {"#water.png", "lights", "up", "wall.png"};
  const bool folders[] = {false, true, false, false};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].name, names[i]);
    EXPECT_EQ(entries[i].folder, folders[i]) << names[i];
  }
  error = 0;
  EXPECT_TRUE(files->ListFolder("nowhere", error).empty());
  EXPECT_EQ(error, 2);
  EXPECT_EQ(files->MakeFolder("out"), 0);
  EXPECT_EQ(files->MakeFolder("out"), 0);
  EXPECT_EQ(files->MakeFolder("nowhere/out"), 3);
  EXPECT_EQ(files->MakeFolder("art/wall.png"), 5);
}

TEST(FolderWalk, AnAuditEndsInAFolderThatLinksToItself) {
  test::CommandRun run;
  run.dir.WriteFile("PALETTE.LMP", std::string(768, '\0'));
  run.dir.MakeDir("tree");
  run.dir.Symlink(".", "tree/again");
  EXPECT_EQ(run.Run({"audit", "tree"}), 0) << run.err.str();
  EXPECT_EQ(run.out.str(),
            "audit: 0 files, 0 pictures: 0 with fullbrights their name does not keep, 0 with "
            "colours not in the palette, 0 of a size a map compiler refuses, 0 files refused\n");
}

}  // namespace
}  // namespace qp
