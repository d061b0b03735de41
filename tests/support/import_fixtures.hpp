// Small note collections laid out as Obsidian and Logseq keep them, for the
// import tests.
#pragma once

#include <filesystem>
#include <string>

#include "support/tempdir.hpp"

namespace vaskel::testing {

// Under `dir`: four notes (one named "What?"), two images in attachment
// subfolders, a PDF, and what the import must pass over (the app's own
// dot-folder, node_modules, a link to a folder outside).
inline void write_obsidian_vault(const TempDir& t, const std::string& dir) {
  t.write(dir + "/.obsidian/app.json", "{}");
  t.write(dir + "/Home.md",
          "# Home\n"
          "See [[Projects/Plan|the plan]] and [[Plan#Goals]].\n"
          "![[diagram.png|300]]\n"
          "![[photo 1.jpg]]\n"
          "[[Missing note]] and ![[lost.png]]\n"
          "[daily](Journal/2024-01-15.md) ![[slides.pdf]]\n");
  t.write(dir + "/Projects/Plan.md",
          "## Goals\r\n"
          "Back to [[Home]]. ![d](../attachments/diagram.png)\r\n"
          "```\r\n[[Home]]\r\n```\r\n"
          "`[[Home]]`");
  t.write(dir + "/Journal/2024-01-15.md", "[[What?]] [[What]] [[Plan.MD]] [[plan.md]]\n");
  t.write(dir + "/What?.md", "what\n");
  t.write(dir + "/attachments/diagram.png", "PNG-A");
  t.write(dir + "/attachments/sub/photo 1.jpg", "JPG-B");
  t.write(dir + "/attachments/slides.pdf", "%PDF");
  t.write(dir + "/node_modules/pkg/readme.md", "[[Home]]");
}

// A Logseq graph: journals and pages with Logseq's file names, an assets
// folder, and the graph's own logseq folder.
inline void write_logseq_graph(const TempDir& t, const std::string& dir) {
  t.write(dir + "/journals/2024_01_15.md",
          "- met about [[Work/Plan B]] and [[plan b]]\n"
          "- ![pic](../assets/pic_1.png) [[Contents]] [[Nowhere]]\n");
  t.write(dir + "/pages/work___plan%20b.md", "- see [[2024-01-15]] and [[journals/2024-01-15]]\n");
  t.write(dir + "/pages/contents.md", "- [[Work/Plan B]] ![[pic_1.png]]\n");
  t.write(dir + "/pages/sub/x.md", "- x\n");
  t.write(dir + "/assets/pic_1.png", "PNG");
  t.write(dir + "/logseq/config.edn", "{}");
  t.write(dir + "/logseq/bak/pages/old.md", "old");
}

// The link forms of real vaults that need more than the plain rules, laid
// out as Obsidian keeps them (attachments beside the notes) or as Logseq
// does (pages/ and assets/): an SVG embedded at a symbol, a sized image in a
// table, a link whose destination is a page link, a page link to an image,
// an image path with a blank, a page whose name the import cleans, and four
// links whose targets are absent.
inline constexpr const char* kLinkFormsNote =
    "- ![[icon.svg#icon]]\n"
    "- | a | b |\n"
    "  |---|---|\n"
    "  | ![[photo.jpg\\|100]] | x |\n"
    "- [see the page]([[B]])\n"
    "- [[shot.png|see screenshot]]\n"
    "- ![image.png]({}my photo.png)\n"
    "- [[New to X?]]\n"
    "- [[Nowhere]] ![[gone.svg#x]] [x]([[Nowhere else]]) ![[gone.jpg\\|50]]\n";

inline std::string link_forms_note(const std::string& image_dir) {
  std::string text = kLinkFormsNote;
  text.replace(text.find("{}"), 2, image_dir);
  return text;
}

inline void write_link_forms(const TempDir& t, const std::string& dir, bool logseq) {
  const std::string pages = logseq ? dir + "/pages/" : dir + "/";
  const std::string images = logseq ? dir + "/assets/" : dir + "/attachments/";
  t.write(pages + "Links.md", link_forms_note(logseq ? "../assets/" : "attachments/"));
  t.write(pages + "B.md", "- b\n");
  // Logseq encodes the "?" of a page name in its file name.
  t.write(pages + (logseq ? "New to X%3F.md" : "New to X?.md"), "- new\n");
  if (logseq) t.write(dir + "/journals/2024_02_01.md", "- [[new to x?]]\n");
  for (auto name : {"icon.svg", "photo.jpg", "shot.png", "my photo.png"}) t.write(images + name, name);
}

}  // namespace vaskel::testing
