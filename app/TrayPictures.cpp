#include "app/TrayPictures.h"

#include "app/IconPixels.h"

#include <cairo.h>

#include <stdexcept>

GdkPixbuf* ApplicationIcon()
{
  // Pixels, not a picture file: decoding one would ask an image loader,
  // which may start other programs through PATH, print on standard error or
  // be missing altogether. Nothing ever writes into an icon.
  static GdkPixbuf* Icon = gdk_pixbuf_new_from_data(TarvelinIconPixels, GDK_COLORSPACE_RGB, TRUE, 8, TarvelinIconWidth,
                                                    TarvelinIconHeight, 4 * TarvelinIconWidth, nullptr, nullptr);
  return Icon;
}

GdkPixbuf* GameModeIcon()
{
  static GdkPixbuf* Icon = WithGameModeBadge(ApplicationIcon());
  return Icon;
}

namespace {

// Cairo keeps premultiplied native-endian ARGB; a pixbuf wants straight RGBA.
GdkPixbuf* PixbufFromSurface(cairo_surface_t* Surface)
{
  cairo_surface_flush(Surface);
  const int Width = cairo_image_surface_get_width(Surface);
  const int Height = cairo_image_surface_get_height(Surface);
  const int SourceStride = cairo_image_surface_get_stride(Surface);
  const guchar* Source = cairo_image_surface_get_data(Surface);
  GdkPixbuf* Result = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, Width, Height);
  const int Stride = gdk_pixbuf_get_rowstride(Result);
  guchar* Pixels = gdk_pixbuf_get_pixels(Result);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) {
      const guint32 Argb = *reinterpret_cast<const guint32*>(Source + Y * SourceStride + 4 * X);
      const guint Alpha = Argb >> 24;
      guchar* Out = Pixels + Y * Stride + 4 * X;
      for (int Channel = 0; Channel < 3; ++Channel) {
        const guint Value = (Argb >> (16 - 8 * Channel)) & 0xff;
        Out[Channel] = static_cast<guchar>(Alpha ? (Value * 255 + Alpha / 2) / Alpha : 0);
      }
      Out[3] = static_cast<guchar>(Alpha);
    }
  return Result;
}

} // namespace

GdkPixbuf* WithGameModeBadge(const GdkPixbuf* Plain)
{
  if (!Plain)
    throw std::runtime_error("The program's icon is missing");
  const int Width = gdk_pixbuf_get_width(Plain);
  const int Height = gdk_pixbuf_get_height(Plain);
  // The badge is drawn on its own and laid over a copy: the picture outside
  // it stays exactly as it was.
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  cairo_t* Cairo = cairo_create(Surface);
  // A dark rim, a white ring and a signal-orange disc: it stands out on light
  // and dark panels alike and on the picture's own dark face.
  const double Radius = Width * 0.27;
  const double CentreX = Width - Radius - Width * 0.01;
  const double CentreY = Height - Radius - Height * 0.01;
  const struct {
    double Scale, Red, Green, Blue;
  } Rings[] = {{1.0, 0.10, 0.10, 0.10}, {0.88, 1.0, 1.0, 1.0}, {0.66, 1.0, 0.36, 0.0}};
  for (const auto& Ring : Rings) {
    cairo_arc(Cairo, CentreX, CentreY, Radius * Ring.Scale, 0, 2 * G_PI);
    cairo_set_source_rgb(Cairo, Ring.Red, Ring.Green, Ring.Blue);
    cairo_fill(Cairo);
  }
  cairo_destroy(Cairo);
  GdkPixbuf* Badge = PixbufFromSurface(Surface);
  cairo_surface_destroy(Surface);
  GdkPixbuf* Result = gdk_pixbuf_copy(Plain);
  gdk_pixbuf_composite(Badge, Result, 0, 0, Width, Height, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255);
  g_object_unref(Badge);
  return Result;
}
