// Turning a text that names an image into the image: sniffing, names,
// local files, data URLs, and downloads from a loopback server.
#include "media/image_source.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/base64.hpp"
#include "support/image_server.hpp"
#include "support/tempdir.hpp"

namespace fs = std::filesystem;
using namespace vaskel;
namespace is = vaskel::image_source;
using vaskel::testing::ImageServer;
using vaskel::testing::TempDir;

namespace {

// The length is given because the bytes contain NULs, at which a string built from the bare
// literal would stop. The 16 bytes are the eight-byte PNG signature, a four-byte length and the
// chunk name IHDR.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);
// 20 * 1024 * 1024 bytes, the largest size still accepted.
constexpr std::size_t kLimit = 20'971'520;

// Goes through the real curl client, so the download tests below make actual HTTP requests to the
// loopback server.
Result<is::LoadedImage> load(std::string_view source) { return is::load(source, platform::curl_client()); }

AppError limit() { return AppError::invalid_input("image exceeds the 20 MB limit"); }

}  // namespace

TEST(ImageSource, SniffsTheFiveFormats) {
  struct Case {
    std::string bytes;
    std::optional<std::string> ext;
  };
  // The XML declaration takes 21 characters and the blanks 600, so the svg tag starts at offset
  // 621, too far in to be found.
  const std::string svg_late = "<?xml version=\"1.0\"?>" + std::string(600, ' ') + "<svg>";
  // Near misses stand beside the real signatures: a PNG signature one byte short, GIF88a, and a
  // RIFF container whose type is WAVE and not WEBP. The svg tag is matched without regard to case.
  for (const Case& c : std::vector<Case>{
           {kPng, "png"},
           {kPng.substr(0, 7), std::nullopt},
           {"\xff\xd8\xff", "jpg"},
           {"GIF87a", "gif"},
           {"GIF89a..", "gif"},
           {"GIF88a", std::nullopt},
           {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "webp"},
           {std::string("RIFF\0\0\0\0WAVEfmt ", 16), std::nullopt},
           {"<?xml version=\"1.0\"?>\n<SVG xmlns=\"\">", "svg"},
           {svg_late, std::nullopt},
           {"<html><body>hi</body></html>", std::nullopt},
           {"", std::nullopt},
       })
    EXPECT_EQ(is::sniff_extension(c.bytes), c.ext) << c.bytes;
}

TEST(ImageSource, MediaTypesAndNames) {
  struct Mime {
    std::string_view in;
    std::optional<std::string> ext;
  };
  // Blanks around the type and parameters after ";" are dropped, but capitals are not folded:
  // "IMAGE/WEBP" names no format, and a download so labelled has to be identified in another way.
  for (const Mime& c : std::initializer_list<Mime>{{"image/png", "png"},
                                                   {" image/svg+xml ; x", "svg"},
                                                   {"image/jpeg", "jpg"},
                                                   {"image/jpg", "jpg"},
                                                   {"image/webp; q=1", "webp"},
                                                   {"IMAGE/WEBP", std::nullopt},
                                                   {"image/PNG", std::nullopt},
                                                   {"image/bmp", std::nullopt},
                                                   {"image/", std::nullopt},
                                                   {"text/html", std::nullopt}})
    EXPECT_EQ(is::extension_from_mime(c.in), c.ext) << c.in;
  struct Name {
    std::string_view in;
    std::optional<std::string> ext;
  };
  // Here case is folded and jpeg becomes jpg. In the URL without an extension the last dot belongs
  // to the host, and "com/photo" must not pass for one.
  for (const Name& c : std::initializer_list<Name>{{"a.PNG", "png"},
                                                   {"x.jpeg", "jpg"},
                                                   {"https://example.com/photo", std::nullopt},
                                                   {"noext", std::nullopt},
                                                   {"a.tar.gif", "gif"}})
    EXPECT_EQ(is::extension_from_name(c.in), c.ext) << c.in;
  struct File {
    std::string_view name, ext, out;
  };
  // The last piece after a slash or backslash is the name. An extension already there stays even
  // if it disagrees with the detected one, so photo.png with "jpg" remains photo.png; an empty
  // name becomes "image".
  for (const File& c : std::initializer_list<File>{{"https://h/x/photo.png", "jpg", "photo.png"},
                                                   {"avatar", "png", "avatar.png"},
                                                   {"https://h/", "png", "image.png"},
                                                   {"C:\\pics\\cat one", "jpg", "cat one.jpg"},
                                                   {"", "gif", "image.gif"}})
    EXPECT_EQ(is::file_name_for(c.name, c.ext), c.out) << c.name;
  struct Pct {
    std::string_view in, out;
  };
  // Hex digits count in either case, and an incomplete or invalid escape stays as written. "%ff"
  // decodes to a byte that is not valid UTF-8 and comes out as the replacement character U+FFFD,
  // the three bytes ef bf bd.
  for (const Pct& c : std::initializer_list<Pct>{{"cat%20one", "cat one"},
                                                 {"a%2f%2Fb", "a//b"},
                                                 {"end%", "end%"},
                                                 {"end%4", "end%4"},
                                                 {"%é", "%é"},
                                                 {"%ff", "\xef\xbf\xbd"}})
    EXPECT_EQ(is::percent_decode(c.in), c.out) << c.in;
}

TEST(ImageSource, DataUrls) {
  const std::string b64 = base64::encode(kPng);
  auto png = load("  data:image/png;base64," + b64 + "\n");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->file_name, "image.png");
  EXPECT_EQ(png->bytes, kPng);
  // The content wins over the label; the label names what cannot be sniffed.
  EXPECT_EQ(load("data:image/gif;base64," + b64)->extension, "png");
  // AAAA decodes to three zero bytes, which match no signature, so the label decides. The bmp
  // label on the next line is not among the known types, and nothing is left to go by.
  EXPECT_EQ(load("data:image/jpeg;base64,AAAA")->extension, "jpg");
  EXPECT_EQ(load("data:image/bmp;base64,AAAA").error(), AppError::invalid_input("not an image data URL"));
  // The label is fine, but the text after the comma is not marked as base64.
  EXPECT_EQ(load("data:image/svg+xml,<svg></svg>").error(), AppError::invalid_input("invalid base64 image"));
  const std::string prefix = "data:image/png;base64,";
  // The prefix and the filling add up to kMaxDataUrlChars + 1 characters, the shortest text that
  // is too long.
  EXPECT_EQ(is::from_data_url(prefix + std::string(is::kMaxDataUrlChars + 1 - prefix.size(), 'A'), "").error(),
            limit());
  // into_payload is called on an rvalue and uses the image up. The data URL it builds is labelled
  // by the detected type, so the gif label has become image/png.
  auto payload = std::move(*load("data:image/gif;base64," + b64)).into_payload();
  EXPECT_EQ(payload.data, "data:image/png;base64," + b64);
  EXPECT_EQ(payload.to_json().dump(), nlohmann::ordered_json({{"data", payload.data}, {"extension", "png"}}).dump());
}

TEST(ImageSource, LocalFiles) {
  TempDir d;
  d.write("my pic.jpg", kJpeg);
  d.write("a%20b.png", kPng);  // a literal "%20" wins over the decoded name
  // The decoy that "a%20b.png" decodes to. It holds plain text, so decoding the name first would
  // yield an error in place of the PNG.
  d.write("a b.png", "not this one");
  d.write("Report.png", "plain text pretending");
  d.write("icon", kPng);
  const std::string dir = d.path().string();

  auto jpg = load("file://" + dir + "/my%20pic.jpg");
  ASSERT_TRUE(jpg) << jpg.error().message();
  EXPECT_EQ(jpg->file_name, "my pic.jpg");
  EXPECT_EQ(jpg->extension, "jpg");
  EXPECT_TRUE(std::move(*jpg).into_payload().data.starts_with("data:image/jpeg;base64,"));
  EXPECT_EQ(load(dir + "/a%20b.png")->bytes, kPng);
  // The stored name has no extension; the one added comes from the content.
  EXPECT_EQ(load(dir + "/icon")->file_name, "icon.png");

  EXPECT_EQ(load("relative/x.png").error(), AppError::invalid_path("relative/x.png"));
  // The scheme is matched in lower case only, so this text is neither a file URL nor an absolute
  // path.
  EXPECT_EQ(load("FILE:///x.png").error(), AppError::invalid_path("FILE:///x.png"));
  EXPECT_EQ(load(dir + "/none.png").error(), AppError::not_found(dir + "/none.png"));
  // Only image content is served, whatever the file is called.
  EXPECT_EQ(load(dir + "/Report.png").error(), AppError::invalid_input("not an image: " + dir + "/Report.png"));
  EXPECT_EQ(load("/etc/passwd").error(), AppError::invalid_input("not an image: /etc/passwd"));
}

TEST(ImageSource, OnlyARegularFileIsALocalImage) {
  // A folder, a device or a FIFO of an image's name is not found, under
  // either spelling of its path; a FIFO cannot hang the read.
  TempDir d;
  // Opening a FIFO for reading blocks until a writer appears, and none does here. It has to be
  // ruled out by its kind before it is opened in the ordinary way.
  ASSERT_EQ(::mkfifo((d / "pipe.png").c_str(), 0600), 0);
  fs::create_directories(d / "folder.png");
  // Makes "/a%20b.png" fail under both spellings: nothing has the literal name, and the decoded
  // one is a folder.
  fs::create_directories(d / "a b.png");
  const std::string dir = d.path().string();
  // /dev/zero never ends, so reading it until the end of the file would not stop.
  for (const std::string& source :
       {dir + "/pipe.png", dir + "/folder.png", dir + "/a%20b.png", dir + "/a b.png", "file://" + dir + "/folder.png",
        std::string("/dev/null"), std::string("/dev/zero")})
    EXPECT_EQ(load(source).error(), AppError::not_found(source)) << source;
}

TEST(ImageSource, LocalSizeLimitIsExact) {
  TempDir d;
  for (std::size_t size : {kLimit, kLimit + 1}) {
    const fs::path p = d / ("big" + std::to_string(size) + ".png");
    {
      // The inner block closes the stream, which puts the 16 header bytes on disk before the file
      // is resized.
      std::ofstream out(p, std::ios::binary);
      out << kPng;
    }
    // Growing the file fills it with zeros and keeps the header, so it is still recognised as a
    // PNG and the size alone decides.
    fs::resize_file(p, size);
    auto r = load(p.string());
    if (size == kLimit) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(r->bytes.size(), kLimit);
    } else {
      EXPECT_EQ(r.error(), limit());
    }
  }
}

TEST(ImageDownload, SizeLimitIsExactWithAndWithoutADeclaredLength) {
  ImageServer server;
  for (std::size_t size : {kLimit, kLimit + 1}) {
    server.routes().Get("/declared/" + std::to_string(size) + ".png", [size](const httplib::Request&,
                                                                             httplib::Response& res) {
      // With a known size the server sends a Content-Length. The provider is called again with a
      // growing offset until the whole length is out.
      res.set_content_provider(size, "image/png", [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::string chunk = offset == 0 ? kPng : std::string();
        // At most 1 MiB a call, so the limit takes 20 calls and one byte more takes a 21st. Only
        // the first chunk starts with the PNG header; the rest is zeros.
        chunk.resize(std::min<std::size_t>(length, 1 << 20), '\0');
        sink.write(chunk.data(), chunk.size());
        return true;
      });
    });
    // Chunks carry no offset: the handler keeps count of what it sent.
    server.routes().Get("/chunked/" + std::to_string(size) + ".png", [size](const httplib::Request&,
                                                                            httplib::Response& res) {
      // The handler returns before its body is sent, so a plain local would be gone by then. The
      // provider holds the count through its own copy of the pointer.
      auto sent = std::make_shared<std::size_t>(0);
      // A chunked response announces no length, so the client can notice the excess only by
      // counting what arrives.
      res.set_chunked_content_provider("image/png", [size, sent](std::size_t, httplib::DataSink& sink) {
        std::string chunk = *sent == 0 ? kPng : std::string();
        // The subtraction cannot wrap around: chunks never exceed what is left, and done() ends
        // the body once the count reaches the size.
        chunk.resize(std::min<std::size_t>(size - *sent, 1 << 20), '\0');
        sink.write(chunk.data(), chunk.size());
        *sent += chunk.size();
        if (*sent >= size) sink.done();
        return true;
      });
    });
  }
  server.start();
  for (std::string kind : {"declared", "chunked"}) {
    auto exact = load(server.url("/" + kind + "/" + std::to_string(kLimit) + ".png"));
    ASSERT_TRUE(exact) << kind << ": " << exact.error().message();
    EXPECT_EQ(exact->bytes.size(), kLimit);
    EXPECT_EQ(exact->extension, "png");
    EXPECT_EQ(load(server.url("/" + kind + "/" + std::to_string(kLimit + 1) + ".png")).error(), limit()) << kind;
  }
}

TEST(ImageDownload, ADeclaredOversizeBodyIsRefusedWhenTheHeadArrives) {
  // The server announces one byte too many and then sends nothing: the
  // download must not wait for the body, nor for its time-out.
  // Declared before the server, which joins its handlers when it goes.
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  ImageServer server;
  server.routes().Get("/stalls.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(kLimit + 1, "image/png", [&](std::size_t, std::size_t, httplib::DataSink&) {
      std::unique_lock lock(mu);
      // Holds the body back until the test releases it, or for 60 seconds at most, so that a
      // failing test still ends. The predicate covers a release that came before the wait and
      // spurious wake-ups.
      cv.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
      return false;
    });
  });
  server.routes().Get("/to-stalls",
                      [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/stalls.png"); });
  server.start();
  EXPECT_EQ(load(server.url("/stalls.png")).error(), limit());
  // A redirect's own head announces nothing: the image's head decides.
  EXPECT_EQ(load(server.url("/to-stalls")).error(), limit());
  {
    // Set under the lock, so the change cannot slip in between a handler's check of the flag and
    // its going to sleep, which would lose the wake-up.
    std::lock_guard lock(mu);
    released = true;
  }
  // Two requests were made, one direct and one through the redirect, so more than one handler may
  // be waiting. The server's destructor joins them and would otherwise sit out their time limit.
  cv.notify_all();
}

TEST(ImageDownload, StatusTypesAndNames) {
  ImageServer server;
  auto& r = server.routes();
  // The body is a valid PNG, so it is the status alone that makes this download fail.
  r.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(kPng, "image/png");
  });
  r.Get("/pics/a.png", [](const httplib::Request& req, httplib::Response& res) {
    // The query reaches the server; the fragment never leaves the client.
    res.set_content(req.get_param_value("x") == "1" ? kJpeg : "wrong", "image/jpeg");
  });
  r.Get("/pics/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPng, "image/png"); });
  r.Get("/pics/cat one", [](const httplib::Request&, httplib::Response& res) { res.set_content(kJpeg, "text/plain"); });
  // The content matches no signature, which leaves the media type to decide, its parameter
  // dropped.
  r.Get("/typed", [](const httplib::Request&, httplib::Response& res) { res.set_content("????", "image/webp; q=1"); });
  // Neither the content nor the capitalised media type is recognised, so the extension in the URL
  // is the last resort. Together with the route above this fixes the order: content, then media
  // type, then name.
  r.Get("/shouting.gif",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("????", "IMAGE/WEBP"); });
  r.Get("/page",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>hi</html>", "text/html"); });
  // A redirect must not lead from the network to a local file; the load below ends in a network
  // error and not in "not an image".
  r.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
  r.Get("/to-png", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/pics/"); });
  r.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("User-Agent") == "Mozilla/5.0 (Macintosh) Vaskel" ? kPng : "", "image/png");
  });
  server.start();

  auto missing = load(server.url("/missing.png"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::network);
  EXPECT_NE(missing.error().payload().find("404"), std::string::npos);

  // The blanks around the URL are trimmed, and the query and fragment stay out of the file name.
  // The bytes are JPEG, so the extension is jpg although the name keeps its .png.
  auto a = load("  " + server.url("/pics/a.png?x=1#top") + " ");
  ASSERT_TRUE(a) << a.error().message();
  EXPECT_EQ(a->file_name, "a.png");
  EXPECT_EQ(a->extension, "jpg");
  EXPECT_EQ(load(server.url("/pics/"))->file_name, "image.png");
  // The name is decoded from the URL and gets its extension from the content, which also outweighs
  // the text/plain label.
  EXPECT_EQ(load(server.url("/pics/cat%20one"))->file_name, "cat one.jpg");
  EXPECT_EQ(load(server.url("/typed"))->extension, "webp");
  EXPECT_EQ(load(server.url("/shouting.gif"))->extension, "gif");
  const std::string page = server.url("/page");
  // The message quotes the URL without the leading blank it was given with.
  EXPECT_EQ(load(" " + page).error(), AppError::invalid_input("not an image: " + page));
  EXPECT_EQ(load(server.url("/to-png"))->extension, "png");
  auto to_file = load(server.url("/to-file"));
  ASSERT_FALSE(to_file);
  EXPECT_EQ(to_file.error().kind(), ErrorKind::network);
  EXPECT_TRUE(load(server.url("/agent")));
  // Nothing listens on port 1.
  EXPECT_EQ(load("http://127.0.0.1:1/x.png").error().kind(), ErrorKind::network);
}
