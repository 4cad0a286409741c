// Whether this program installs an update itself or leaves it to the operator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "updater/update_commands.h"
#include "temp_tree.h"

namespace orvane::updater {
namespace {

using orvane::testing::TempTree;
namespace facility = shell::updater;

// One context and one folder are reused throughout, so each step depends on what the steps before
// it left on disk.
TEST(InstallSupport, IsIntegratedOnlyForAConfiguredAppImageWithoutThePortableMarker) {
  TempTree tree;
  const std::string exe = tree.file("app/orvane", "");
  UpdateContext context;
  context.settings = UpdaterSettings{"https://site", "key"};
  context.executable_path = exe;
  // Sets the kind on the shared context and asks again, so the answer reflects the marker as it is
  // on disk at that moment.
  auto answer = [&](facility::PackageKind kind) {
    context.facility.package_kind = kind;
    return updates_install_support(context).value();
  };
  using facility::PackageKind;
  EXPECT_EQ(answer(PackageKind::appimage), "integrated");
  for (auto kind : {PackageKind::none, PackageKind::deb, PackageKind::rpm}) EXPECT_EQ(answer(kind), "manual");

  // The marker turns the answer to manual whether it is a file, a folder or a link to a folder. It
  // is removed between the forms because they share one name.
  tree.file("app/Orvane.portable", "");
  EXPECT_EQ(answer(PackageKind::appimage), "manual");
  std::filesystem::remove(tree.path("app/Orvane.portable"));
  tree.dir("app/Orvane.portable");
  EXPECT_EQ(answer(PackageKind::appimage), "manual");
  std::filesystem::remove(tree.path("app/Orvane.portable"));
  tree.link("app/Orvane.portable", tree.dir("elsewhere"));  // a link to a folder counts
  EXPECT_EQ(answer(PackageKind::appimage), "manual");
  std::filesystem::remove(tree.path("app/Orvane.portable"));
  tree.link("app/Orvane.portable", tree.path("missing"));  // a dangling link does not
  EXPECT_EQ(answer(PackageKind::appimage), "integrated");
  // The dangling link from the step above is still there, so neither it nor the lower-case name
  // may count.
  tree.file("app/orvane.portable", "");  // the name is case-sensitive
  EXPECT_EQ(answer(PackageKind::appimage), "integrated");

  // Without a program path there is no folder to search for a marker, and that alone does not rule
  // out an integrated update.
  context.executable_path.reset();
  EXPECT_EQ(answer(PackageKind::appimage), "integrated");
  // Missing settings do rule it out, even for an AppImage.
  context.settings.reset();
  EXPECT_EQ(answer(PackageKind::appimage), "manual");
}

TEST(InstallSupport, InPlaceOnlyForAKindThisBuildInstalls) {
  using facility::PackageKind;
  for (auto kind : {PackageKind::none, PackageKind::deb, PackageKind::rpm, PackageKind::msi, PackageKind::nsis})
    EXPECT_FALSE(facility::installs_in_place(kind)) << facility::package_kind_name(kind);
  EXPECT_TRUE(facility::installs_in_place(PackageKind::appimage));
  UpdateContext context;
  context.settings = UpdaterSettings{"https://site", "key"};
  // The settings are present and no program path is given, so the package kind alone decides here.
  context.facility.package_kind = PackageKind::msi;
  EXPECT_EQ(updates_install_support(context).value(), "manual");
}

TEST(InstallSupport, LooksForThePortableMarkerBesideTheFileThatAppImageNames) {
  // The running executable of an AppImage lies in its mounted image; the marker lies
  // beside the operator's own file.
  TempTree tree;
  const std::string appimage = tree.file("stick/Orvane.AppImage", "");
  const char* before = std::getenv("APPIMAGE");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("APPIMAGE", appimage.c_str(), 1);
  UpdateContext context;
  context.settings = UpdaterSettings{"https://site", "key"};
  context.facility.package_kind = facility::PackageKind::appimage;
  // Reads APPIMAGE at the time of the call, so the variable has to be set first.
  context.executable_path = installed_program_path(facility::PackageKind::appimage);
  EXPECT_EQ(context.executable_path, appimage);
  EXPECT_EQ(updates_install_support(context).value(), "integrated");
  tree.file("stick/Orvane.portable", "");
  EXPECT_EQ(updates_install_support(context).value(), "manual");

  // Another kind, or an APPIMAGE that names no absolute path, goes by the executable.
  EXPECT_EQ(installed_program_path(facility::PackageKind::deb), facility::executable_path());
  ::setenv("APPIMAGE", "Orvane.AppImage", 1);
  // The variable now holds a bare file name, which cannot say which folder to search.
  EXPECT_EQ(installed_program_path(facility::PackageKind::appimage), facility::executable_path());
  // The environment is shared by the whole test process, so the earlier value goes back, or the
  // variable is removed if there was none. The checks above are EXPECTs, so a failed one does not
  // skip this.
  if (saved) ::setenv("APPIMAGE", saved->c_str(), 1);
  else ::unsetenv("APPIMAGE");
}

}  // namespace
}  // namespace orvane::updater
