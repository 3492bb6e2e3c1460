/*
 * Exercises the assistant's attachment reader on real files created in the fixture's temporary
 * folder. It covers size limits, images chosen by extension, BMP to PNG conversion, PDFs, cutting
 * of text files, binary detection and summaries, folders, non-regular files, missing paths and the
 * name helpers. read_attachment returns a variant whose alternatives include Summary, ImageFile,
 * PdfFile and TextFile. attachment_as_text turns a result into text for the provider, and
 * attachment_preview into JSON. The last test runs the same preview through the
 * ai_attachment_preview command table.
 */
#include "kernel/base64.h"
#include "modules/ai/attachments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ai_fixture.h"
#include "modules/ai/text.h"
#include "support/call.h"

namespace venno {
namespace {

using testing::call_command;

class Attachments : public testing::AiTest {
protected:
    std::string file(const std::string& name, const std::string& bytes) {
        auto p = dir() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    // resize_file gives the file its size without writing the bytes out one by one. A file of
    // zeros like this is therefore read as binary.
    std::string sized(const std::string& name, std::uintmax_t size) {
        auto p = dir() / name;
        std::ofstream(p, std::ios::binary).close();
        std::filesystem::resize_file(p, size);
        return p.string();
    }
    // On failure the test is marked failed and an empty Summary is returned, so the caller's
    // std::get on a Summary still has a value to work on.
    Attachment read(const std::string& path) {
        auto a = read_attachment(path);
        EXPECT_TRUE(a) << a.error();
        return a ? *a : Attachment{Summary{}};
    }
};

TEST_F(Attachments, TheTwentyMebibyteBoundary) {
    // 20971520 is 20 × 1024 × 1024. A file of exactly that size is still summarised by its
    // content, while one byte more gets the too-large summary.
    auto at = read(sized("at.bin", 20971520));
    ASSERT_TRUE(std::holds_alternative<Summary>(at));
    EXPECT_TRUE(std::get<Summary>(at).text.starts_with("Archivo binario «at.bin» (.bin), 20971520 bytes."));

    auto over = read(sized("over.bin", 20971521));
    EXPECT_EQ(
        std::get<Summary>(over).text,
        "Archivo «over.bin» de 20 MB (demasiado grande para analizar el contenido; límite 20 MB). Extensión: .bin");
}

TEST_F(Attachments, ImagesGoAsTheyAreByExtension) {
    // Only the extension decides the type, and case does not matter: .JPG gives image/jpeg. The
    // data is the base64 of the raw bytes, unchecked.
    auto jpg = read(file("FOTO.JPG", "not really a jpeg"));
    ASSERT_TRUE(std::holds_alternative<ImageFile>(jpg));
    EXPECT_EQ(std::get<ImageFile>(jpg).mime, "image/jpeg");
    EXPECT_EQ(std::get<ImageFile>(jpg).data, base64_encode("not really a jpeg"));
    EXPECT_EQ(std::get<ImageFile>(read(file("a.png", "x"))).mime, "image/png");
    EXPECT_EQ(std::get<ImageFile>(read(file("a.gif", "x"))).mime, "image/gif");
    EXPECT_EQ(std::get<ImageFile>(read(file("a.webp", "x"))).mime, "image/webp");
}

TEST_F(Attachments, ABitmapIsSentAsPng) {
    // 2x1 pixels, 24 bits, bottom-up rows padded to 4 bytes.
    std::string bmp = "BM";
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [&](std::uint16_t v) {
        bmp.push_back(static_cast<char>(v & 0xFF));
        bmp.push_back(static_cast<char>(v >> 8));
    };
    le32(62);
    le32(0);
    le32(54);
    le32(40);
    le32(2);
    le32(1);
    le16(1);
    le16(24);
    le32(0);
    le32(8);
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    bmp += std::string("\x00\x00\xff\x00\xff\x00\x00\x00", 8);
    auto image = read(file("dibujo.bmp", bmp));
    ASSERT_TRUE(std::holds_alternative<ImageFile>(image));
    EXPECT_EQ(std::get<ImageFile>(image).mime, "image/png");
    auto png = base64_decode(std::get<ImageFile>(image).data);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));

    // This file has only the two magic bytes and nothing after them, so decoding fails and
    // read_attachment returns an error instead of a variant.
    auto broken = read_attachment(file("roto.bmp", "BMnothing"));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("No se pudo decodificar la imagen")) << broken.error();
}

TEST_F(Attachments, PdfAndItsTextForm) {
    auto pdf = read(file("informe.pdf", "%"));
    ASSERT_TRUE(std::holds_alternative<PdfFile>(pdf));
    EXPECT_EQ(attachment_as_text(pdf),
              "[PDF «informe.pdf» adjunto: este proveedor no lee PDF; solo se conoce el nombre]");
    EXPECT_EQ(attachment_preview(pdf), (json{{"type", "pdf"}, {"name", "informe.pdf"}, {"bytes", 3}}));
}

TEST_F(Attachments, TextFilesAndTheirCut) {
    // An empty file contains no zero byte, so it is text with 0 characters, not binary.
    auto empty = read(file("vacío.md", ""));
    EXPECT_EQ(attachment_preview(empty),
              (json{{"type", "text"}, {"name", "vacío.md"}, {"chars", 0}, {"truncated", false}}));

    // Byte 200,000 falls inside "é": the cut moves back before it.
    auto big = read(file("largo.txt", std::string(199999, 'a') + "é"));
    const auto& text = std::get<TextFile>(big);
    EXPECT_TRUE(text.truncated);
    EXPECT_EQ(text.content.size(), 199999u);
    // The truncated flag adds the "recortado a 200 KB" note to the header line.
    EXPECT_EQ(attachment_as_text(TextFile{"n.txt", "hola", true}),
              "--- Archivo «n.txt» (recortado a 200 KB) ---\nhola\n--- fin de «n.txt» ---");
    EXPECT_EQ(attachment_as_text(TextFile{"n.txt", "hola", false}),
              "--- Archivo «n.txt» ---\nhola\n--- fin de «n.txt» ---");

    // The zero-byte search covers bytes 0 to 8191 only.
    std::string at_edge(9000, 'x');
    at_edge[8191] = '\0';
    EXPECT_TRUE(std::holds_alternative<Summary>(read(file("edge1", at_edge))));
    at_edge[8191] = 'x';
    at_edge[8192] = '\0';
    EXPECT_TRUE(std::holds_alternative<TextFile>(read(file("edge2", at_edge))));

    // A zero byte after the first 8192 bytes does not make a file binary.
    std::string late_zero = std::string(9000, 'x') + '\0' + "fin";
    auto late = read(file("log", late_zero));
    ASSERT_TRUE(std::holds_alternative<TextFile>(late));
    EXPECT_EQ(std::get<TextFile>(late).content, late_zero);
}

TEST_F(Attachments, BinarySummaries) {
    // UTF-16 text has zero bytes early: binary.
    auto utf16 = read(file("notas", std::string("h\0o\0l\0a\0", 8)));
    EXPECT_EQ(std::get<Summary>(utf16).text,
              "Archivo binario «notas» (.), 8 bytes. Primeros bytes: 68 00 6f 00 6c 00 61 00. Cadenas legibles: ");

    // The input is 2 + 5 + 1 + 10 + 1 + 8 = 27 bytes, and the first 16 are shown in hex. "short"
    // has 5 letters and is not listed, and the 0xff byte ends "longer run".
    std::string bytes = std::string("\x01\x02", 2) + "short" + '\0' + "longer run" + '\xff' + "trailing";
    EXPECT_EQ(binary_summary("x.dat", "dat", bytes),
              "Archivo binario «x.dat» (.dat), 27 bytes. Primeros bytes: 01 02 73 68 6f 72 74 00 6c 6f 6e 67 65 72 20 "
              "72. Cadenas legibles: longer run | trailing");

    // Only the first 2,000,000 bytes are scanned: a run open there ends there.
    std::string long_scan(1999994, '\0');
    // 1999994 + 6 = 2000000, so only "abcdef" falls inside the scan. Together with "short" above,
    // this shows that six printable bytes make a run and five do not.
    long_scan += "abcdefgh";
    EXPECT_TRUE(binary_summary("l", "", long_scan).ends_with("Cadenas legibles: abcdef"));

    // At most 120 runs, and the runs text is cut to 6000 characters.
    std::string many;
    // The runs are run1000 to run1129, so the 120th run is run1119 and run1120 is the first one
    // dropped.
    for (int i = 0; i < 130; ++i) many += "run" + std::to_string(1000 + i) + '\0';
    auto runs = binary_summary("m", "", many);
    EXPECT_NE(runs.find("run1119"), std::string::npos);
    EXPECT_EQ(runs.find("run1120"), std::string::npos);
    std::string wide;
    // There are 100 runs of 100 letters each, far more text than fits. The 10 subtracted below is
    // the length of "legibles: ", so the count starts at the first run character.
    for (int i = 0; i < 100; ++i) wide += std::string(100, 'a') + '\0';
    auto cut = binary_summary("w", "", wide);
    EXPECT_EQ(cut.size() - cut.find("legibles: ") - 10, 6000u);
}

TEST_F(Attachments, FoldersAreSummarisedByTheirFirstNames) {
    auto empty = dir() / "vacía";
    std::filesystem::create_directory(empty);
    auto a = read(empty.string() + "/");
    EXPECT_EQ(std::get<Summary>(a).text, "Carpeta «vacía» con 0 elementos (primeros): ");
    EXPECT_EQ(attachment_preview(a)["type"], "meta");

    auto full = dir() / "llena";
    std::filesystem::create_directory(full);
    // Only the first 200 of the 500 names are listed, joined by commas, which gives 199 commas.
    // Directory order is not fixed, so only the leading "f" is checked.
    for (int i = 0; i < 500; ++i) std::ofstream(full / ("f" + std::to_string(i)));
    const std::string text = std::get<Summary>(read(full.string())).text;
    EXPECT_TRUE(text.starts_with("Carpeta «llena» con 200 elementos (primeros): f")) << text.substr(0, 60);
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 199);
    // The preview's description is cut to 300 characters.
    EXPECT_EQ(utf8_length(attachment_preview(read(full.string()))["desc"].get<std::string>()), 300u);
}

TEST_F(Attachments, DevicesAndPipesAreRefusedWithoutReading) {
    // The refusal names only the last path component, here "zero", and the device is rejected
    // without being read.
    auto zero = read_attachment("/dev/zero");
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error(), "No se puede adjuntar «zero»: no es un archivo normal");

    auto fifo = dir() / "tubería";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto pipe = read_attachment(fifo.string());  // would block forever if opened for reading
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error(), "No se puede adjuntar «tubería»: no es un archivo normal");

    // Even when handed over directly, the reader refuses what is not a plain file.
    auto direct = read_plain_file("/dev/zero", 10);
    ASSERT_FALSE(direct);
}

TEST_F(Attachments, MissingPathsAndOrder) {
    // The message for a missing path repeats the full path as given, not just its last component.
    auto missing = read_attachment("/no/existe.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No se puede leer /no/existe.txt");

    std::vector<std::string> paths{file("a.txt", "a"), "/no/existe", file("b.txt", "b")};
    // A single missing path fails the whole list, with that path's message. Once it is removed,
    // the results keep the order of the input paths.
    auto all = read_attachments(paths);
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error(), "No se puede leer /no/existe");
    paths.erase(paths.begin() + 1);
    auto two = read_attachments(paths);
    ASSERT_TRUE(two);
    EXPECT_EQ(attachment_name((*two)[0]), "a.txt");
    EXPECT_EQ(attachment_name((*two)[1]), "b.txt");
}

TEST_F(Attachments, NamesAndExtensions) {
    EXPECT_EQ(path_display_name("/home/u/doc.TXT"), "doc.TXT");
    EXPECT_EQ(path_display_name("/home/u/dir/"), "dir");
    EXPECT_EQ(path_display_name("/home/u/dir/."), "dir");
    // When the last component is "..", no name can be taken from it, so the whole path is
    // returned. "/" is likewise returned unchanged.
    EXPECT_EQ(path_display_name("/home/u/.."), "/home/u/..");
    EXPECT_EQ(path_display_name("/"), "/");
    // The extension is lower-cased and taken after the last dot only, and a name that starts with
    // its only dot has no extension.
    EXPECT_EQ(path_extension("doc.TXT"), "txt");
    EXPECT_EQ(path_extension(".bashrc"), "");
    EXPECT_EQ(path_extension("archive.tar.GZ"), "gz");
    EXPECT_EQ(path_extension("sin"), "");
}

TEST_F(Attachments, PreviewRunsThroughTheDispatcher) {
    // "¡hola!" is 7 bytes but 6 characters, so chars counts characters, not bytes.
    auto answer = call_command(ai_table, "ai_attachment_preview", {{"path", file("hola.txt", "¡hola!")}});
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, (json{{"type", "text"}, {"name", "hola.txt"}, {"chars", 6}, {"truncated", false}}));
    EXPECT_EQ(call_command(ai_table, "ai_attachment_preview", {{"path", "/dev/zero"}}).error,
              "No se puede adjuntar «zero»: no es un archivo normal");
    auto image = call_command(ai_table, "ai_attachment_preview", {{"path", file("p.png", "1234")}});
    EXPECT_EQ(image.value, (json{{"type", "image"}, {"name", "p.png"}, {"mime", "image/png"}, {"bytes", 6}}));
}

}  // namespace
}  // namespace venno
