// The window's icon is the build's: Tarnel's own PNG, or the brand icon the
// build was configured with (converted from an .ico where it was one).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gtk/app_icon.h"

namespace tarnel::platform::gtk {
namespace {

TEST(AppIcon, TheCompiledInIconIsTheBuildsIconPixelForPixel) {
  const GObjectPtr<GdkPixbuf> icon = LoadAppIcon();
  ASSERT_TRUE(icon);
  GError* error = nullptr;
  const GObjectPtr<GdkPixbuf> expected(gdk_pixbuf_new_from_file(TARNEL_APP_ICON_PNG, &error));
  ASSERT_TRUE(expected) << (error != nullptr ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(icon.get()), gdk_pixbuf_get_width(expected.get()));
  ASSERT_EQ(gdk_pixbuf_get_height(icon.get()), gdk_pixbuf_get_height(expected.get()));
  ASSERT_EQ(gdk_pixbuf_get_n_channels(icon.get()), gdk_pixbuf_get_n_channels(expected.get()));
  const int rowBytes = gdk_pixbuf_get_width(icon.get()) * gdk_pixbuf_get_n_channels(icon.get());
  for (int y = 0; y < gdk_pixbuf_get_height(icon.get()); ++y) {
    const guchar* got = gdk_pixbuf_get_pixels(icon.get()) + y * gdk_pixbuf_get_rowstride(icon.get());
    const guchar* want = gdk_pixbuf_get_pixels(expected.get()) + y * gdk_pixbuf_get_rowstride(expected.get());
    ASSERT_EQ(std::memcmp(got, want, static_cast<std::size_t>(rowBytes)), 0) << "row " << y;
  }
}

}  // namespace
}  // namespace tarnel::platform::gtk
