// Golden tests of the property columns: the catalogue, the file-system and volume keys, and
// the values the property readers take from documents and executables.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/cli_fixture.hpp"
#include "support/compound_file.hpp"

namespace travanel_test {
namespace {

// Runs the catalogue listing, checks its two heading lines, then requires each later line to split
// at its first semicolon into a canonical name and a title, with no name seen twice.
TEST(PropertiesCliTest, CatalogueListsEveryKeyOnce) {
  auto r = run_travanel({"/PrintShellColumnList"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto lines = crlf_lines(strip_bom(r.out));
  // Only a lower bound is checked, so the catalogue may hold more keys than this without failing
  // the test.
  ASSERT_GT(lines.size(), 397u);
  EXPECT_EQ(lines[0], "List of available properties");
  EXPECT_EQ(lines[1], "Canonic name;Title");
  std::map<std::string, std::string> titles;
  // Entries start at index 2. Only the first semicolon splits, so a title may contain semicolons
  // of its own.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    auto semi = lines[i].find(';');
    ASSERT_NE(semi, std::string::npos) << lines[i];
    // emplace leaves the map unchanged and returns false in .second when the name is already
    // there; that is how a duplicate key fails the test.
    EXPECT_TRUE(titles.emplace(lines[i].substr(0, semi), lines[i].substr(semi + 1)).second)
        << lines[i];
  }
  EXPECT_EQ(titles["System.Size"], "Size");
  EXPECT_EQ(titles["System.Photo.DateTaken"], "Date taken");
  EXPECT_EQ(titles["System.Contact.EmailAddress"], "Email address");
  // count is used here because operator[] would insert an empty title for the missing key.
  EXPECT_EQ(titles.count("Name"), 0u);  // the program's own columns are not listed
}

// A name the catalogue lacks must stop the run with exit code 87, and standard error must name the
// column.
TEST(PropertiesCliTest, UnknownPropertyNameIsRejected) {
  TempDir tmp;
  auto r = run_travanel({"/USECOLUMNS", "Name,System.NoSuchProperty", tmp.path()});
  EXPECT_EQ(r.exit_code, 87);
  EXPECT_NE(r.err.find("Unknown Column: System.NoSuchProperty"), std::string::npos) << r.err;
}

// Cells of the rows after title and header, by the first cell (the name, quotes dropped).
std::map<std::string, std::vector<std::string>> cells_by_name(const RunResult& pResult) {
  // Rows are keyed by their first cell. A later row with the same name replaces an earlier one, so
  // names must be unique within one listing.
  std::map<std::string, std::vector<std::string>> rows;
  auto lines = crlf_lines(strip_bom(pResult.out));
  // The first three lines are skipped as title and header, so the listings parsed here run without
  // /NOTITLE or /NOHEADER.
  for (std::size_t i = 3; i < lines.size(); ++i) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    // A quote toggles the quoted state and is itself dropped, so a comma inside quotes stays in
    // the cell: the line "a,b",c gives the cells a,b and c. A doubled quote inside a cell toggles
    // twice and vanishes.
    for (char c : lines[i]) {
      if (c == '"')
        quoted = !quoted;
      else if (c == ',' && !quoted)
        cells.push_back(std::exchange(cell, {}));
      else
        cell += c;
    }
    // The last cell has no comma after it and is pushed here, so an empty line still gives one
    // empty cell.
    cells.push_back(cell);
    rows[cells[0]] = cells;
  }
  return rows;
}

class DocumentPropertiesCliTest : public ::testing::Test {
 protected:
  // fRoot keeps the root path as real_path returns it; the log checks below build their expected
  // paths from this string.
  void SetUp() override { fRoot = real_path(fTmp.mkdir("root")); }

  // Zips the parts written below pSource into root/pName.
  void zip(const std::string& pName, const std::string& pSource) {
    // The archive is built from inside the source folder, so its entries are relative paths such
    // as docProps/core.xml. -r takes subfolders and -X leaves out extra file attributes. The
    // source folders lie outside root and never become rows.
    auto r = run_shell("cd " + sh_quote(fTmp / pSource) + " && zip -q -X -r " +
                       sh_quote(fRoot + "/" + pName) + " .");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  RunResult list(const std::string& pColumns) {
    // Lists only root, and the whole column list is passed as one argument.
    return run_travanel({"/USECOLUMNS", pColumns, fRoot});
  }
  // The same with the debug log on; its text in pLog (with Linux paths under Wine).
  RunResult list_logged(const std::string& pColumns, std::string& pLog) {
    // The log goes to the temporary folder, outside root, so it never shows up as a row of the
    // listing it records.
    const std::string log = fTmp / "debug.txt";
    auto r = run_travanel({"/DEBUGLOG", log, "/USECOLUMNS", pColumns, fRoot});
    std::ifstream in(log, std::ios::binary);
    // If no log file was written, pLog ends up empty, and the find checks on it then fail instead
    // of crashing.
    pLog = linux_paths(std::string(std::istreambuf_iterator<char>(in), {}));
    return r;
  }

  TempDir fTmp;
  std::string fRoot;
};

// Builds an Office text package, a spreadsheet package, an OpenDocument text and two files without
// usable properties, then checks every column of each row.
TEST_F(DocumentPropertiesCliTest, OfficeAndOpenDocumentProperties) {
  fTmp.write("docx/[Content_Types].xml", "<Types/>");
  fTmp.write(
      "docx/docProps/core.xml",
      R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
      R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">)"
      "<dc:title>Quarterly Report</dc:title><dc:creator>Ada Lovelace; Charles Babbage</dc:creator>"
      "<cp:keywords>finance; q3</cp:keywords>"
      "<dcterms:modified>2024-05-06T07:08:09Z</dcterms:modified></cp:coreProperties>");
  // app.xml supplies the company and the page count, which core.xml does not hold.
  fTmp.write("docx/docProps/app.xml",
             "<Properties><Company>ACME</Company><Pages>3</Pages></Properties>");
  zip("report.docx", "docx");
  // This core.xml has no namespace prefixes and the package has no content-types part, yet the
  // expected row still holds its creator.
  fTmp.write("xlsx/docProps/core.xml",
             "<coreProperties><creator>Sheet Author</creator></coreProperties>");
  zip("book.xlsx", "xlsx");
  fTmp.write("odt/mimetype", "application/vnd.oasis.opendocument.text");
  fTmp.write(
      "odt/meta.xml",
      R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/">)"
      "<office:meta><dc:title>Open Letter</dc:title><meta:initial-creator>Alan "
      "Turing</meta:initial-creator>"
      "<dc:date>2023-03-04T05:06:07Z</dc:date><meta:keyword>alpha</meta:keyword>"
      "<meta:keyword>beta</meta:keyword></office:meta></office:document-meta>");
  zip("letter.odt", "odt");
  // Starts with the zip signature but holds no archive. Its row must be all empty, and the run
  // must still succeed.
  fTmp.write("root/damaged.docx", "PK\x03\x04 not really a zip");
  fTmp.write("root/notes.txt", "plain");

  auto r = list(
      "Name,AUTHORS,LASTSAVEDATE,System.Title,Keywords,System.Company,System.Document.PageCount");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  using V = std::vector<std::string>;
  // Authors separated by a semicolon in the source are shown joined by a comma, while the keywords
  // keep their semicolon as stored.
  EXPECT_EQ(rows["report.docx"],
            (V{"report.docx", "Ada Lovelace, Charles Babbage", "2024-05-06 07:08:09",
               "Quarterly Report", "finance; q3", "ACME", "3"}));
  EXPECT_EQ(rows["book.xlsx"], (V{"book.xlsx", "Sheet Author", "", "", "", "", ""}));
  // The two keyword elements of the OpenDocument file are joined with "; ".
  EXPECT_EQ(rows["letter.odt"], (V{"letter.odt", "Alan Turing", "2023-03-04 05:06:07",
                                   "Open Letter", "alpha; beta", "", ""}));
  EXPECT_EQ(rows["damaged.docx"], (V{"damaged.docx", "", "", "", "", "", ""}));
  EXPECT_EQ(rows["notes.txt"], (V{"notes.txt", "", "", "", "", "", ""}));
  // Exactly five rows: the zip source folders lie outside root, so only the four built files and
  // notes.txt are listed.
  EXPECT_EQ(rows.size(), 5u);
}

// Legacy Office files are OLE2 compound files; their summary streams are written here.
TEST_F(DocumentPropertiesCliTest, LegacyOfficeProperties) {
  // One summary set, reused below. In the expected rows, ids 2, 4 and 5 come back as title,
  // authors and keywords, id 13 as the save time and id 14 as the page count.
  const std::string summary = property_set(
      {ole_text(2, "Budget"), ole_text(4, "Ada Lovelace; Charles Babbage"),
       ole_text(5, "finance; q3"), ole_time(13, ole_ticks(1714979289)), ole_int(14, 4)});
  // The second set gives the company column from id 15.
  fTmp.write("root/budget.doc",
             office_compound_file(summary, property_set({ole_text(15, "ACME")})));
  // The author is stored as wide text here and must read the same as narrow text.
  fTmp.write(
      "root/sheet.xls",
      office_compound_file(property_set({ole_wide_text(4, "Sheet Author")}), property_set({})));
  // Id 7 of the second set shows as the slide count.
  fTmp.write(
      "root/talk.ppt",
      office_compound_file(property_set({ole_text(2, "Talk"), ole_time(13, ole_ticks(946684800))}),
                           property_set({ole_int(7, 12)})));
  // A document whose second set is empty serves as the base for the two damaged copies.
  const std::string whole = office_compound_file(summary, property_set({}));
  // Cut to its first 1000 bytes, the file must give no values and a damaged message in the log.
  fTmp.write("root/truncated.doc", whole.substr(0, 1000));
  // The title's length runs far past its set.
  std::string hostile = whole;
  // The title is stored as a 4-byte length of 7 (six letters and a terminator) before its text, so
  // finding this exact run locates the title property.
  const std::string title = le32(7) + "Budget";
  // Only the 4 length bytes are replaced, so every other offset in the file stays valid and only
  // the title is bad.
  hostile.replace(hostile.find(title), 4, le32(0x7FFFFFFF));
  fTmp.write("root/hostile.doc", hostile);
  // RTF text under a .doc name must be reported as damaged, not read.
  fTmp.write("root/rich.doc", "{\\rtf1 a rich-text file named .doc}");

  std::string log;
  auto r = list_logged(
      "Name,AUTHORS,LASTSAVEDATE,System.Title,Keywords,System.Company,"
      "System.Document.PageCount,System.Document.SlideCount",
      log);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  using V = std::vector<std::string>;
  EXPECT_EQ(rows["budget.doc"],
            (V{"budget.doc", "Ada Lovelace, Charles Babbage", "2024-05-06 07:08:09", "Budget",
               "finance; q3", "ACME", "4", ""}));
  EXPECT_EQ(rows["sheet.xls"], (V{"sheet.xls", "Sheet Author", "", "", "", "", "", ""}));
  EXPECT_EQ(rows["talk.ppt"], (V{"talk.ppt", "", "2000-01-01 00:00:00", "Talk", "", "", "", "12"}));
  // Both files must leave every cell empty and give a log line that names their full path under
  // fRoot.
  for (const char* name : {"truncated.doc", "rich.doc"}) {
    EXPECT_EQ(rows[name], (V{name, "", "", "", "", "", "", ""}));
    EXPECT_NE(log.find("Document properties: \"" + fRoot + "/" + name + "\" is damaged"),
              std::string::npos)
        << name << log;
  }
  // The other values of a set with one bad property stay.
  EXPECT_EQ(rows["hostile.doc"], (V{"hostile.doc", "Ada Lovelace, Charles Babbage",
                                    "2024-05-06 07:08:09", "", "finance; q3", "", "4", ""}));
  // The log names the stream and the id of the property that overflows. The company cell is empty
  // because the second set of this copy is empty.
  EXPECT_NE(log.find("hostile.doc\" is damaged (SummaryInformation: property 2 runs past the set)"),
            std::string::npos)
      << log;
}

// Lists one file twice, once by the program's own column names and once by the matching property
// keys, and requires the two rows to be identical.
TEST_F(DocumentPropertiesCliTest, ItemKeysMatchTheOwnColumns) {
  fTmp.write("root/data.csv", "a,b\n");
  // Fixed times on the file make the two date columns comparable and keep them independent of when
  // the test runs.
  set_times(fRoot + "/data.csv", utc(2021, 2, 3, 4, 5, 6), utc(2022, 1, 1));
  auto own = list("Name,Last Modified,Last Accessed,Extension,Folder Path,Owner,Path,Attributes");
  auto keys = list(
      "System.ItemNameDisplay,System.DateModified,System.DateAccessed,System.FileExtension,"
      "System.ItemFolderPathDisplay,System.FileOwner,System.ItemPathDisplay,System.FileAttributes");
  ASSERT_EQ(own.exit_code, 0) << own.err;
  ASSERT_EQ(keys.exit_code, 0) << keys.err;
  EXPECT_EQ(cells_by_name(own)["data.csv"], cells_by_name(keys)["data.csv"]);
  auto more = list("Name,System.Size,System.MIMEType,System.FileName");
  // A file of four bytes shows as "1 KB", and its MIME type follows the .csv extension.
  EXPECT_EQ(cells_by_name(more)["data.csv"],
            (std::vector<std::string>{"data.csv", "1 KB", "text/csv", "data.csv"}));
}

// Writes the same PE image under three names. The extension, or its absence, decides whether the
// version resource is read.
TEST_F(DocumentPropertiesCliTest, FileVersionsOfExecutables) {
  std::ifstream in(std::string(TRAVANEL_FIXTURES) + "/pe/sample.dll", std::ios::binary);
  std::string dll(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(dll.empty());
  fTmp.write("root/sample.dll", dll);
  fTmp.write("root/setup", dll);      // no extension: read as an executable
  fTmp.write("root/photo.jpg", dll);  // neither executable nor document
  // A file that starts like an executable but ends there gives empty cells, not an error exit.
  fTmp.write("root/fake.exe", "MZ but nothing else");
  auto r =
      list("Name,VERSIONS,System.FileVersion,System.FileDescription,System.Software.ProductName");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  using V = std::vector<std::string>;
  EXPECT_EQ(rows["sample.dll"],
            (V{"sample.dll", "1.2.3.4", "1.2.3.4", "Sample library", "Sample"}));
  EXPECT_EQ(rows["setup"], (V{"setup", "1.2.3.4", "1.2.3.4", "Sample library", "Sample"}));
  EXPECT_EQ(rows["photo.jpg"], (V{"photo.jpg", "", "", "", ""}));
  EXPECT_EQ(rows["fake.exe"], (V{"fake.exe", "", "", "", ""}));
}

// A damaged PE file leaves its cells empty and says in the debug log what was wrong, once.
TEST_F(DocumentPropertiesCliTest, DamagedExecutablesAreLogged) {
  std::ifstream in(std::string(TRAVANEL_FIXTURES) + "/pe/sample.dll", std::ios::binary);
  std::string dll(std::istreambuf_iterator<char>(in), {});
  // The image must be longer than 0x200 bytes so that cut.dll is really shorter than the whole
  // file.
  ASSERT_GT(dll.size(), 0x200u);
  fTmp.write("root/stub.exe", "MZ but nothing else");
  // Keeps only the first 0x200 bytes. The log must call it damaged, but the text of the reason is
  // not checked.
  fTmp.write("root/cut.dll", dll.substr(0, 0x200));
  // A .exe without the executable signature must not be named in the log at all.
  fTmp.write("root/notes.exe", "plain text, no executable");
  std::string log;
  auto r = list_logged("Name,VERSIONS,System.FileDescription", log);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  using V = std::vector<std::string>;
  for (const char* name : {"stub.exe", "cut.dll", "notes.exe"})
    EXPECT_EQ(rows[name], (V{name, "", ""}));
  const std::string stub =
      "File version: \"" + fRoot + "/stub.exe\" is damaged (the DOS header is truncated)";
  EXPECT_NE(log.find(stub), std::string::npos) << log;
  // The first and the last match being at the same place means the message was written exactly
  // once, even though two columns of the row need the file.
  EXPECT_EQ(log.find(stub), log.rfind(stub)) << log;
  EXPECT_NE(log.find("File version: \"" + fRoot + "/cut.dll\" is damaged ("), std::string::npos)
      << log;
  EXPECT_EQ(log.find("notes.exe"), std::string::npos) << log;
}

// A small PDF with an information dictionary and a correct cross-reference table.
std::string tiny_pdf() {
  // Four objects: catalogue, page tree, one page, and the information dictionary that holds the
  // values the test expects.
  const char* objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Title (Annual Summary) /Author (Rosalind Franklin) /Keywords (helix; x-ray, dna) "
      "/CreationDate (D:20220304050607Z) /ModDate (D:20230405060708+02'00') >>"};
  // The header is 9 bytes long, so the first object starts at offset 9.
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    // Each object's byte offset is recorded before the object is appended, for use in the
    // cross-reference table.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  // The subsection has 5 entries: the free entry 0 and the four objects 1 to 4.
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    // Each entry is exactly 20 bytes: a 10-digit offset, then the generation and the type. Offset
    // 9 becomes "0000000009 00000 n ".
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  // startxref holds the offset where the xref keyword begins. The trailer points the root at
  // object 1 and the info at object 4.
  return pdf + "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

TEST_F(DocumentPropertiesCliTest, PdfPropertiesThroughTheModule) {
  fTmp.write("root/paper.pdf", tiny_pdf());
  fTmp.write("root/damaged.pdf", "%PDF-1.4\nno objects here");
  auto r = list("Name,AUTHORS,LASTSAVEDATE,System.Title,Keywords,System.Document.PageCount");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  using V = std::vector<std::string>;
  // The save time 06:07:08 carries a +02'00' offset, so it shows as 04:07:08 in this UTC run. The
  // page count 1 matches the single page.
  EXPECT_EQ(rows["paper.pdf"], (V{"paper.pdf", "Rosalind Franklin", "2023-04-05 04:07:08",
                                  "Annual Summary", "helix; x-ray, dna", "1"}));
  // A header with no objects gives an empty row rather than failing the run.
  EXPECT_EQ(rows["damaged.pdf"], (V{"damaged.pdf", "", "", "", "", ""}));
}

// A JPEG of markers only (8 x 4 pixels, no picture data to speak of); the exiv2 tool adds
// the Exif data.
std::string marker_jpeg() {
  const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F',  'I',  'F',  0,    1,
                                 1,    0,    0,    1,    0, 1,  0,   0,    0xFF, 0xC0, 0,    11,
                                 8,    0,    4,    0,    8, 1,  1,   0x11, 0,    0xFF, 0xDA, 0,
                                 8,    1,    1,    0,    0, 63, 0,   0,    0xFF, 0xD9};
  // The length comes from sizeof, so zero bytes inside the array are kept rather than ending the
  // string.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A copy of the program alone in a folder of its own, no module beside it: the command that
// runs it (under Wine the wrapper, pointed at a copy of the Windows executable).
std::string lone_program(TempDir& pTmp) {
  // The folder holds only the copy, so no module file sits beside the program.
  const std::string folder = pTmp.mkdir("alone");
  if (under_wine()) {
    const std::string exe = folder + "/travanel.exe";
    // Under Wine the Windows executable is copied, and the returned command sets
    // TRAVANEL_WINDOWS_EXE to the copy before the wrapper, so the wrapper starts the lone copy.
    EXPECT_EQ(run_shell("cp " + sh_quote(std::getenv("TRAVANEL_WINDOWS_EXE")) + " " + sh_quote(exe))
                  .exit_code,
              0);
    return "TRAVANEL_WINDOWS_EXE=" + sh_quote(exe) + " " + sh_quote(TRAVANEL_EXE);
  }
  EXPECT_EQ(
      run_shell("cp " + sh_quote(TRAVANEL_EXE) + " " + sh_quote(folder + "/travanel")).exit_code,
      0);
  // The path comes back quoted so it can be put into a shell command line as is.
  return sh_quote(folder + "/travanel");
}

// The program without its modules beside it: a module's column ends the run with a clear
// error naming the module's file, other columns work. (A Windows build without a module's
// library says so instead.)
TEST_F(DocumentPropertiesCliTest, MissingModuleIsNamed) {
  fTmp.write("root/pdf/paper.pdf", tiny_pdf());
  fTmp.write("root/image/photo.jpg", marker_jpeg());
  const std::string program = lone_program(fTmp);
  const std::string suffix = under_wine() ? ".dll" : ".so";
  // Whether the build made the module (under Wine: the DLL beside the built executable).
  auto built = [](const std::string& pModule) {
    // Outside Wine the module always counts as built, so the message naming the module file is
    // expected there.
    if (!under_wine()) return true;
    const std::string exe = std::getenv("TRAVANEL_WINDOWS_EXE");
    // The DLL is looked for in the folder of the built Windows executable, that is the path up to
    // and including its last slash.
    const std::string dll = exe.substr(0, exe.find_last_of('/') + 1) + pModule + ".dll";
    return run_shell("test -f " + sh_quote(dll)).exit_code == 0;
  };
  // Each case gives the subfolder to list, a column that needs a module, the module's base name
  // and the purpose the error names.
  for (const auto& [folder, column, module, purpose] :
       {std::tuple{"pdf", "System.Title", "travanel_pdf", "PDF properties"},
        std::tuple{"image", "System.Photo.CameraModel", "travanel_image", "image properties"}}) {
    // With the module built, the error names its file, as in travanel_pdf.so with " is needed for
    // PDF properties"; without it, the error says the build lacks the feature.
    const std::string message = built(module)
                                    ? module + suffix + " is needed for " + purpose
                                    : "Not supported in this build: " + std::string(purpose);
    // Each case lists only its own subfolder, so the other module's file type is never met.
    const std::string root = fRoot + "/" + folder;
    auto r = run_shell("TZ=UTC LC_ALL=C " + program + " /USECOLUMNS Name," + column + " " +
                       sh_quote(root));
    // A column that needs a missing module must end the run with exit code 1.
    EXPECT_EQ(r.exit_code, 1) << folder << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    // The Size column needs no module, so the same lone copy must succeed on the same folder.
    auto plain =
        run_shell("TZ=UTC LC_ALL=C " + program + " /USECOLUMNS Name,Size " + sh_quote(root));
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
  }
}

TEST_F(DocumentPropertiesCliTest, ImageAndAudioPropertiesThroughTheModules) {
  // When any of the three tools is missing, the test is skipped, not failed.
  if (run_shell("command -v exiv2 && command -v flac && command -v lame").exit_code != 0)
    GTEST_SKIP() << "exiv2, flac or lame missing";
  std::string photo = fTmp.write("root/photo.jpg", marker_jpeg());
  // 44100 samples per second of 2-byte mono for 3 seconds makes 264600 zero bytes, hence durations
  // of 00:00:03. The file is written outside root, so it is not listed.
  std::string raw = fTmp.write("silence.raw", std::string(44100 * 2 * 3, '\0'));
  auto made = run_shell(
      "exiv2 -M'set Exif.Photo.DateTimeOriginal 2021:07:08 09:10:11' -M'set Exif.Image.Make Canon'"
      " -M'set Exif.Image.Model EOS 5' " +
      sh_quote(photo) +
      " && flac -s --force-raw-format --endian=little --sign=signed --channels=1 --bps=16"
      " --sample-rate=44100 -T 'ARTIST=Nina Simone' -T 'ALBUM=Pastel Blues' -T TITLE=Sinnerman"
      " -T DATE=1965 -T TRACKNUMBER=9 -o " +
      sh_quote(fRoot + "/song.flac") + " " + sh_quote(raw) +
      " && lame --quiet -r -s 44.1 --bitwidth 16 -m m --signed --little-endian -b 128"
      " --ta 'Miles Davis' --tt 'So What' " +
      sh_quote(raw) + " " + sh_quote(fRoot + "/tune.mp3"));
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // A JPEG start marker followed by text must give an empty row.
  fTmp.write("root/broken.jpg", "\xFF\xD8 not a picture");
  fTmp.write("root/broken.mp3", "ID3 but nothing else");
  auto r = list(
      "Name,System.Photo.DateTaken,System.Photo.CameraManufacturer,"
      "System.Photo.CameraModel,System.Image.Dimensions,System.Music.Artist,"
      "System.Music.AlbumTitle,System.Title,System.Media.Year,System.Music.TrackNumber,"
      "System.Media.Duration");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  using V = std::vector<std::string>;
  EXPECT_EQ(rows["photo.jpg"], (V{"photo.jpg", "2021-07-08 09:10:11", "Canon", "EOS 5", "8 x 4", "",
                                  "", "", "", "", ""}));
  EXPECT_EQ(rows["song.flac"], (V{"song.flac", "", "", "", "", "Nina Simone", "Pastel Blues",
                                  "Sinnerman", "1965", "9", "00:00:03"}));
  EXPECT_EQ(rows["tune.mp3"],
            (V{"tune.mp3", "", "", "", "", "Miles Davis", "", "So What", "", "", "00:00:03"}));
  EXPECT_EQ(rows["broken.jpg"], (V{"broken.jpg", "", "", "", "", "", "", "", "", "", ""}));
  // Only the name is checked for the broken MP3, so whatever the reader makes of the bare ID3
  // start is accepted.
  EXPECT_EQ(rows["broken.mp3"][0], "broken.mp3");
}

TEST_F(DocumentPropertiesCliTest, GpsPositionOfImages) {
  if (run_shell("command -v exiv2").exit_code != 0) GTEST_SKIP() << "exiv2 missing";
  std::string photo = fTmp.write("root/summit.jpg", marker_jpeg());
  fTmp.write("root/plain.jpg", marker_jpeg());
  // Latitude 47° 30' 12.5" N gives 47 + 30/60 + 12.5/3600 = 47.50347...; longitude 8° 15' W gives
  // -8.25, since west is negative; altitude 40815/10 gives 4081.5.
  auto made = run_shell(
      "exiv2 -M'set Exif.GPSInfo.GPSLatitude 47/1 30/1 1250/100' -M'set "
      "Exif.GPSInfo.GPSLatitudeRef N'"
      " -M'set Exif.GPSInfo.GPSLongitude 8/1 15/1 0/1' -M'set Exif.GPSInfo.GPSLongitudeRef W'"
      " -M'set Exif.GPSInfo.GPSAltitude 40815/10' -M'set Exif.GPSInfo.GPSAltitudeRef 0'"
      " -M'set Exif.GPSInfo.GPSDateStamp 2021:07:08' -M'set Exif.GPSInfo.GPSTimeStamp 9/1 10/1 "
      "11/1' " +
      sh_quote(photo));
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto r = list(
      "Name,System.GPS.Latitude,System.GPS.LatitudeRef,System.GPS.LatitudeDecimal,"
      "System.GPS.Longitude,System.GPS.LongitudeRef,System.GPS.LongitudeDecimal,"
      "System.GPS.Altitude,System.GPS.AltitudeRef,System.GPS.Date");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  using V = std::vector<std::string>;
  // The GPS date column joins the date stamp with the time stamp of 9, 10 and 11 as hours, minutes
  // and seconds.
  EXPECT_EQ(rows["summit.jpg"],
            (V{"summit.jpg", "47; 30; 12.5", "N", "47.5034722222222", "8; 15; 0", "W", "-8.25",
               "4081.5", "0", "2021-07-08 09:10:11"}));
  EXPECT_EQ(rows["plain.jpg"], (V{"plain.jpg", "", "", "", "", "", "", "", "", ""}));
}

// A tag whose type or count is not the standard's gives no value: a latitude stored as text
// is not read as character codes, a negative track number does not wrap. Several values of
// one tag are joined as every multi-valued property is.
TEST_F(DocumentPropertiesCliTest, ValuesAreCheckedAgainstTheirType) {
  if (run_shell("command -v exiv2 && command -v flac").exit_code != 0)
    GTEST_SKIP() << "exiv2 or flac missing";
  std::string text_gps = fTmp.write("root/text_gps.jpg", marker_jpeg());
  std::string edited = fTmp.write("root/edited.jpg", marker_jpeg());
  std::string scanned = fTmp.write("root/scanned.jpg", marker_jpeg());
  std::string raw = fTmp.write("silence.raw", std::string(44100 * 2, '\0'));
  // The latitude is written as text and the longitude with two parts instead of three, and both
  // must come back empty. The orientation, written as a Long, still shows 6.
  auto made = run_shell(
      "exiv2 -M'set Exif.GPSInfo.GPSLatitude Ascii 53,50,44' -M'set Exif.GPSInfo.GPSLatitudeRef N'"
      " -M'set Exif.GPSInfo.GPSLongitude 8/1 15/1' -M'set Exif.Image.Orientation Long 6' " +
      sh_quote(text_gps) + " && exiv2 -M'set Exif.Image.DateTime 2023:01:02 03:04:05' " +
      sh_quote(edited) +
      " && exiv2 -M'set Exif.Image.DateTime 2023:01:02 03:04:05'"
      " -M'set Exif.Photo.DateTimeDigitized 2020:05:06 07:08:09' " +
      sh_quote(scanned) +
      " && flac -s --force-raw-format --endian=little --sign=signed --channels=1 --bps=16"
      " --sample-rate=44100 -T ARTIST=Alice -T ARTIST=Bob -T TRACKNUMBER=-1 -T DATE=1999-12-31"
      " -o " +
      sh_quote(fRoot + "/duet.flac") + " " + sh_quote(raw));
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto r = list(
      "Name,System.GPS.Latitude,System.GPS.LatitudeDecimal,System.GPS.Longitude,"
      "System.Photo.Orientation,System.Photo.DateTaken,System.Music.Artist,"
      "System.Music.TrackNumber,System.Media.Year");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  using V = std::vector<std::string>;
  EXPECT_EQ(rows["text_gps.jpg"], (V{"text_gps.jpg", "", "", "", "6", "", "", "", ""}));
  // With only the image's DateTime set, DateTaken stays empty; scanned.jpg shows that the
  // digitized time does fill it.
  EXPECT_EQ(rows["edited.jpg"], (V{"edited.jpg", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(rows["scanned.jpg"],
            (V{"scanned.jpg", "", "", "", "", "2020-05-06 07:08:09", "", "", ""}));
  // The two ARTIST tags are joined with "; ", the track number -1 gives an empty cell rather than
  // a wrapped unsigned value, and only the year of the date is shown.
  EXPECT_EQ(rows["duet.flac"], (V{"duet.flac", "", "", "", "", "", "Alice; Bob", "", "1999"}));
}

// Exif, PDF and OpenDocument dates without a zone are the clock time of the camera or the
// author: they show as stored in every zone. A date with a zone is a moment and shows in the
// zone of the run.
TEST_F(DocumentPropertiesCliTest, ZoneLessDatesShowAsStored) {
  if (run_shell("command -v exiv2").exit_code != 0) GTEST_SKIP() << "exiv2 missing";
  std::string photo = fTmp.write("root/photo.jpg", marker_jpeg());
  std::string zoned = fTmp.write("root/zoned.jpg", marker_jpeg());
  ASSERT_EQ(
      run_shell("exiv2 -M'set Exif.Photo.DateTimeOriginal 2021:07:08 11:49:00' " + sh_quote(photo) +
                " && exiv2 -M'set Exif.Photo.DateTimeOriginal 2021:07:08 11:49:00'"
                " -M'set Exif.Photo.OffsetTimeOriginal +02:00' " +
                sh_quote(zoned))
          .exit_code,
      0);
  std::string pdf = tiny_pdf();
  // The 17 characters of the zoned creation date, trailing Z included, become the same digits and
  // a space. The length stays the same, and with it every offset in the cross-reference table.
  pdf.replace(pdf.find("D:20220304050607Z"), 17, "D:20220304050607 ");
  fTmp.write("root/paper.pdf", pdf);
  fTmp.write("odt/mimetype", "application/vnd.oasis.opendocument.text");
  fTmp.write(
      "odt/meta.xml",
      R"(<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/">)"
      "<office:meta><meta:creation-date>2023-03-04T05:06:07</meta:creation-date>"
      "<dc:date>2023-03-04T05:06:07Z</dc:date></office:meta></office:document-meta>");
  zip("letter.odt", "odt");
  using V = std::vector<std::string>;
  // Two runs with different TZ values: zone-less values must be identical in both, while values
  // with a zone shift.
  for (const char* zone : {"UTC", "America/New_York"}) {
    auto r = run_shell("TZ=" + std::string(zone) + " LC_ALL=C " + sh_quote(TRAVANEL_EXE) +
                       " /USECOLUMNS Name,System.Photo.DateTaken,System.Document.DateCreated,"
                       "System.Document.DateSaved " +
                       sh_quote(fRoot));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto rows = cells_by_name(r);
    const bool utc = std::string(zone) == "UTC";
    EXPECT_EQ(rows["photo.jpg"], (V{"photo.jpg", "2021-07-08 11:49:00", "", ""})) << zone;
    // 11:49 at +02:00 is 09:49 UTC, and 05:49 in New York, which is four hours behind UTC in July.
    EXPECT_EQ(rows["zoned.jpg"],
              (V{"zoned.jpg", utc ? "2021-07-08 09:49:00" : "2021-07-08 05:49:00", "", ""}))
        << zone;
    // The creation date now has no zone and shows as stored. The save time 06:07:08 at +02'00' is
    // 04:07:08 UTC and 00:07:08 in New York.
    EXPECT_EQ(rows["paper.pdf"], (V{"paper.pdf", "", "2022-03-04 05:06:07",
                                    utc ? "2023-04-05 04:07:08" : "2023-04-05 00:07:08"}))
        << zone;
    // meta:creation-date has no zone and shows as stored, while dc:date ends in Z and shifts by
    // the four hours of New York.
    EXPECT_EQ(rows["letter.odt"], (V{"letter.odt", "", "2023-03-04 05:06:07",
                                     utc ? "2023-03-04 05:06:07" : "2023-03-04 00:06:07"}))
        << zone;
  }
}

// RIFF chunk: id, size, data, a pad byte after odd sizes.
std::string riff_chunk(const std::string& pId, const std::string& pData) {
  // The size field holds the unpadded length and a pad byte follows odd sizes, so 11 bytes of data
  // take 20 bytes in all: 4 of id, 4 of size, 11 of data and 1 pad.
  return pId + le32(std::uint32_t(pData.size())) + pData +
         (pData.size() % 2 ? std::string(1, '\0') : "");
}

// A WAV file of format pFormat with an INFO list (title, date).
std::string wav_file(std::uint16_t pFormat, std::uint16_t pChannels, std::uint32_t pRate,
                     std::uint32_t pBytesPerSecond, std::uint16_t pBits, const std::string& pData) {
  // Block alignment is channels times bytes per sample, counting at least 8 bits: 1 channel of 16
  // bits gives 2, and 2 channels of 0 bits also give 2. Any format other than 1 gets a zero
  // extension size.
  const std::string fmt = le16(pFormat) + le16(pChannels) + le32(pRate) + le32(pBytesPerSecond) +
                          le16(std::uint16_t(pChannels * std::max(pBits, std::uint16_t(8)) / 8)) +
                          le16(pBits) + (pFormat == 1 ? "" : le16(0));
  // Both strings keep their terminating zero: INAM takes 8 bytes, and ICRD takes 11 plus a pad
  // byte.
  const std::string info = "INFO" + riff_chunk("INAM", std::string("Morning\0", 8)) +
                           riff_chunk("ICRD", std::string("2001-07-29\0", 11));
  // The RIFF chunk wraps the WAVE tag and the three inner chunks, so its size counts all of them
  // with their headers and pads.
  return riff_chunk("RIFF", "WAVE" + riff_chunk("fmt ", fmt) + riff_chunk("LIST", info) +
                                riff_chunk("data", pData));
}

// The families users sort by: photo settings from Exif, music tags and stream facts.
TEST_F(DocumentPropertiesCliTest, PhotoAudioAndMusicFamilies) {
  if (run_shell("command -v exiv2 && command -v flac && command -v lame").exit_code != 0)
    GTEST_SKIP() << "exiv2, flac or lame missing";
  std::string photo = fTmp.write("root/photo.jpg", marker_jpeg());
  // 44100 × 2 × 2 bytes is one second of 16-bit stereo, hence durations of 00:00:01.
  std::string raw = fTmp.write("silence.raw", std::string(44100 * 2 * 2, '\0'));
  auto made = run_shell(
      "exiv2 -M'set Exif.Photo.ExposureTime 1/250' -M'set Exif.Photo.FNumber 28/10'"
      " -M'set Exif.Photo.ISOSpeedRatings 400' -M'set Exif.Photo.FocalLength 50/1'"
      " -M'set Exif.Photo.FocalLengthIn35mmFilm 75' -M'set Exif.Photo.Flash 1'"
      " -M'set Exif.Photo.MeteringMode 5' -M'set Exif.Photo.WhiteBalance 1'"
      " -M'set Exif.Photo.LensModel EF 50mm f/1.8' -M'set Exif.Photo.LensMake Canon'"
      " -M'set Exif.Photo.ExposureBiasValue -1/3' -M'set Exif.Image.XResolution 300/1' " +
      sh_quote(photo) +
      " && flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16"
      " --sample-rate=44100 -T 'ARTIST=Nina Simone' -T 'ALBUMARTIST=Various' -T COMPOSER=Bach"
      " -T CONDUCTOR=Karajan -T DISCNUMBER=2/3 -T BPM=120 -T LABEL=Philips -T GENRE=Jazz"
      " -T GENRE=Soul -o " +
      sh_quote(fRoot + "/song.flac") + " " + sh_quote(raw) +
      " && lame --quiet -r -s 44.1 --bitwidth 16 -m j --signed --little-endian -b 128 " +
      sh_quote(raw) + " " + sh_quote(fRoot + "/tune.mp3"));
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // 16000 bytes of data at 16000 bytes per second last one second, and 16000 × 8 = 128000 bits per
  // second shows as 128kbps.
  fTmp.write("root/info.wav", wav_file(1, 1, 8000, 16000, 16, std::string(16000, '\0')));
  // An unknown format with 0 bits per sample. The bit rate still comes from the byte rate, but
  // sample size, format and duration stay empty; the INFO title is still read.
  fTmp.write("root/vorbis.wav", wav_file(0x674F, 2, 44100, 16000, 0, std::string(1000, 'x')));
  auto r = list(
      "Name,System.Photo.ExposureTime,System.Photo.FNumber,System.Photo.ISOSpeed,"
      "System.Photo.FocalLength,System.Photo.FocalLengthInFilm,System.Photo.Flash,"
      "System.Photo.FlashText,System.Photo.MeteringMode,System.Photo.WhiteBalance,"
      "System.Photo.LensModel,System.Photo.LensManufacturer,System.Photo.ExposureBias,"
      "System.Image.HorizontalResolution");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  using V = std::vector<std::string>;
  // FNumber 28/10 shows as f/2.8, the exposure bias -1/3 as -0.333333333333333, and flash value 1
  // also gives the text "Flash".
  EXPECT_EQ(cells_by_name(r)["photo.jpg"],
            (V{"photo.jpg", "1/250 sec.", "f/2.8", "ISO-400", "50 mm", "75 mm", "1", "Flash", "5",
               "1", "EF 50mm f/1.8", "Canon", "-0.333333333333333", "300"}));
  r = list(
      "Name,System.Title,System.Music.Artist,System.Music.AlbumArtist,System.Music.Composer,"
      "System.Music.Conductor,System.Music.PartOfSet,System.Music.DiscNumber,"
      "System.Music.BeatsPerMinute,System.Media.Publisher,System.Music.Genre,System.Media.Year");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  // DISCNUMBER 2/3 fills PartOfSet whole and DiscNumber with 2. The two GENRE tags are joined with
  // "; ".
  EXPECT_EQ(rows["song.flac"], (V{"song.flac", "", "Nina Simone", "Various", "Bach", "Karajan",
                                  "2/3", "2", "120", "Philips", "Jazz; Soul", ""}));
  // The WAV INFO chunk gives the title, and of its date only the year.
  EXPECT_EQ(rows["info.wav"],
            (V{"info.wav", "Morning", "", "", "", "", "", "", "", "", "", "2001"}));
  EXPECT_EQ(rows["vorbis.wav"][1], "Morning");
  r = list(
      "Name,System.Audio.SampleRate,System.Audio.ChannelCount,System.Audio.SampleSize,"
      "System.Audio.IsVariableBitRate,System.Audio.Format,System.Audio.EncodingBitrate,"
      "System.Media.Duration");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  rows = cells_by_name(r);
  // (The bit rates of the compressed files depend on the encoder.)
  EXPECT_EQ(rows["song.flac"],
            (V{"song.flac", "44100", "2", "16", "1", "FLAC", rows["song.flac"][6], "00:00:01"}));
  // Cell 6 of each compressed file is compared with itself, so the bit rate is left free and only
  // the other cells are checked.
  EXPECT_EQ(rows["tune.mp3"],
            (V{"tune.mp3", "44100", "2", "", "", "MP3", rows["tune.mp3"][6], "00:00:01"}));
  EXPECT_TRUE(rows["tune.mp3"][6].ends_with("kbps")) << rows["tune.mp3"][6];
  EXPECT_EQ(rows["info.wav"], (V{"info.wav", "8000", "1", "16", "", "PCM", "128kbps", "00:00:01"}));
  EXPECT_EQ(rows["vorbis.wav"], (V{"vorbis.wav", "44100", "2", "", "", "", "128kbps", ""}));
}

// Video containers go through libavformat: a raw YUV4MPEG stream of 50 frames of 8 x 4
// pixels at 25 frames per second, written here.
TEST_F(DocumentPropertiesCliTest, VideoFamily) {
  // One 4:2:0 frame holds 8 × 4 luma bytes plus two 4 × 2 chroma planes, 48 bytes in all. 50
  // frames at 25 per second last 2 seconds.
  std::string video = "YUV4MPEG2 W8 H4 F25:1 Ip A1:1 C420jpeg\n";
  for (int frame = 0; frame < 50; ++frame) video += "FRAME\n" + std::string(8 * 4 * 3 / 2, '\x80');
  fTmp.write("root/clip.y4m", video);
  // Starts with the EBML header bytes and has nothing usable after them, so the row must be empty.
  fTmp.write("root/broken.mkv", "\x1A\x45\xDF\xA3 not much more");
  auto r = list(
      "Name,System.Video.FrameWidth,System.Video.FrameHeight,System.Video.FrameRate,"
      "System.Video.Compression,System.Media.Duration");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  using V = std::vector<std::string>;
  EXPECT_EQ(rows["clip.y4m"],
            (V{"clip.y4m", "8", "4", "25.00 frames/second", "rawvideo", "00:00:02"}));
  EXPECT_EQ(rows["broken.mkv"], (V{"broken.mkv", "", "", "", "", ""}));
}

// The properties of the next files are read on worker threads: the output is byte for byte
// the one of a run that reads every file itself, in subfolders and with rows filtered out.
TEST_F(DocumentPropertiesCliTest, ReadAheadGivesTheSameRows) {
  // Every third file (i = 0, 3, 6, ...) goes into sub/, and the authors repeat every 7 files, so
  // doc42 lies in sub/ with Author 0.
  for (int i = 0; i < 60; ++i) {
    const std::string name = (i % 3 ? "" : "sub/") + std::string("doc") + std::to_string(i);
    fTmp.write("root/" + name + ".doc",
               office_compound_file(property_set({ole_text(2, "Title " + std::to_string(i)),
                                                  ole_text(4, "Author " + std::to_string(i % 7))}),
                                    property_set({})));
    fTmp.write("root/" + name + ".txt", "plain");
  }
  // The runs differ only in their environment prefix and their filter, so their outputs can be
  // compared byte for byte.
  auto run = [&](const std::string& pEnvironment, const std::string& pFilter) {
    return run_shell(pEnvironment + " TZ=UTC LC_ALL=C " + sh_quote(TRAVANEL_EXE) + pFilter +
                     " /USECOLUMNS Name,System.Title,AUTHORS " + sh_quote(fRoot));
  };
  // The filter drops doc5, doc15 and the others up to doc55, six files, and the check is that
  // leaving rows out does not move values between rows.
  for (const std::string filter : {"", " /EXCLUDE '*5.doc'"}) {
    // With read-ahead set to 0, the run reads every file itself and serves as the reference.
    auto alone = run("TRAVANEL_PROPERTY_READ_AHEAD=0", filter);
    auto parallel = run("", filter);
    ASSERT_EQ(alone.exit_code, 0) << alone.err;
    ASSERT_EQ(parallel.exit_code, 0) << parallel.err;
    EXPECT_EQ(parallel.out, alone.out) << filter;
    // The name cell holds only the file name, without the sub/ part.
    EXPECT_NE(alone.out.find("\"doc42.doc\",\"Title 42\",\"Author 0\""), std::string::npos)
        << alone.out;
  }
}

// The readers' libraries open the path themselves: a FIFO is never handed to them, where
// opening it would wait for a writer for ever.
TEST_F(DocumentPropertiesCliTest, FifosAreNotOpened) {
  // One FIFO for each kind of reader: legacy and package Office, PDF, image, audio and executable.
  for (const char* name : {"pipe.doc", "pipe.docx", "pipe.pdf", "pipe.jpg", "pipe.mp3", "pipe.exe"})
    ASSERT_EQ(::mkfifo((fRoot + "/" + name).c_str(), 0600), 0) << name;
  // timeout ends the run after 20 seconds, so a blocked open fails the test with a nonzero exit
  // instead of hanging the suite.
  auto r = run_shell("timeout 20 " + sh_quote(TRAVANEL_EXE) +
                     " /USECOLUMNS Name,System.Title,AUTHORS,VERSIONS " + sh_quote(fRoot));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto rows = cells_by_name(r);
  // All six FIFOs must be listed, each with empty property cells.
  EXPECT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows["pipe.pdf"], (std::vector<std::string>{"pipe.pdf", "", "", ""}));
}

TEST_F(DocumentPropertiesCliTest, VolumeKeysAreAnswered) {
  fTmp.write("root/a.txt", "x");
  auto r =
      list("Name,System.FreeSpace,System.Capacity,System.Volume.FileSystem,System.PercentFull");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto row = cells_by_name(r)["a.txt"];
  ASSERT_EQ(row.size(), 5u);
  // Capacity must be positive and at least the free space, the file system name must not be empty,
  // and the percentage must be at most 100.
  EXPECT_GT(std::stoll(row[2]), 0);
  EXPECT_GE(std::stoll(row[2]), std::stoll(row[1]));
  EXPECT_FALSE(row[3].empty());
  EXPECT_LE(std::stoi(row[4]), 100);
}

}  // namespace
}  // namespace travanel_test
