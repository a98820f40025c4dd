// Turns a picture into C source holding its pixels, at build time: the
// program then shows its icon without decoding an image when it runs, so no
// image loader (which may start other programs through PATH, or be missing)
// is ever asked.
//
//   TarvelinPixelArray PICTURE NAME DEST.c
//
// DEST.c defines NAME##Width, NAME##Height and NAME##Pixels: straight
// (not premultiplied) RGBA, 8 bits a sample, rows packed.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <iostream>
#include <stdexcept>
#include <string>

namespace {

std::string TakeError(GError* Error)
{
  const std::string Message = Error->message;
  g_error_free(Error);
  return Message;
}

bool IsCName(const std::string& Name)
{
  if (Name.empty() || g_ascii_isdigit(Name[0]))
    return false;
  for (const char C : Name)
    if (!g_ascii_isalnum(C) && C != '_')
      return false;
  return true;
}

std::string PixelSource(const std::string& Picture, const std::string& Name)
{
  GError* Error = nullptr;
  GdkPixbuf* Loaded = gdk_pixbuf_new_from_file(Picture.c_str(), &Error);
  if (!Loaded)
    throw std::runtime_error(Picture + ": " + TakeError(Error));
  // One layout whatever the file holds: four 8-bit samples a pixel.
  GdkPixbuf* Rgba = gdk_pixbuf_add_alpha(Loaded, FALSE, 0, 0, 0);
  g_object_unref(Loaded);
  if (!Rgba || gdk_pixbuf_get_bits_per_sample(Rgba) != 8 || gdk_pixbuf_get_n_channels(Rgba) != 4)
    throw std::runtime_error(Picture + ": not a picture of 8-bit RGBA samples");
  const int Width = gdk_pixbuf_get_width(Rgba);
  const int Height = gdk_pixbuf_get_height(Rgba);
  const int Stride = gdk_pixbuf_get_rowstride(Rgba);
  const guint8* Pixels = gdk_pixbuf_read_pixels(Rgba);
  gchar* Base = g_path_get_basename(Picture.c_str());
  std::string Source = "/* Made from " + std::string(Base) + " by TarvelinPixelArray: RGBA, rows packed. */\n";
  g_free(Base);
  Source += "const int " + Name + "Width = " + std::to_string(Width) + ";\n";
  Source += "const int " + Name + "Height = " + std::to_string(Height) + ";\n";
  Source += "const unsigned char " + Name + "Pixels[" + std::to_string(Width * Height * 4) + "] = {\n";
  for (int Y = 0; Y < Height; ++Y) {
    const guint8* Row = Pixels + static_cast<gsize>(Y) * Stride;
    for (int X = 0; X < Width * 4; ++X) {
      gchar Byte[8];
      g_snprintf(Byte, sizeof Byte, "%u,", Row[X]);
      Source += Byte;
      if (X % 32 == 31)
        Source += '\n';
    }
  }
  Source += "};\n";
  g_object_unref(Rgba);
  return Source;
}

} // namespace

int main(int Argc, char** Argv)
{
  try {
    if (Argc != 4 || !IsCName(Argv[2])) {
      std::cerr << "usage: " << Argv[0] << " PICTURE NAME DEST.c  (NAME: a C name)\n";
      return 2;
    }
    const std::string Source = PixelSource(Argv[1], Argv[2]);
    GError* Error = nullptr;
    if (!g_file_set_contents(Argv[3], Source.c_str(), static_cast<gssize>(Source.size()), &Error))
      throw std::runtime_error(TakeError(Error));
    return 0;
  } catch (const std::exception& Error) {
    std::cerr << Argv[0] << ": " << Error.what() << "\n";
    return 1;
  }
}
