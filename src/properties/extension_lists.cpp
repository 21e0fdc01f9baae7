/*
 * Sorts a path into file kinds by its name: executables, documents, and files whose properties may
 * carry an author. Each kind is a semicolon-separated wildcard pattern list built into a
 * TWildcardMatcher on the first call and kept for every call after. The author list is the
 * document list with four more patterns added.
 */
#include "properties/extension_lists.hpp"

#include "filters/wildcard_matcher.hpp"

namespace qor::properties {

namespace {

using filters::TWildcardMatcher;

// Some patterns also appear in the document list, such as *.dic, *.lex and *.sam, so one path can
// count as both.
constexpr const char* kExecutableList =
    "*.0058;*.005b;*.005e;*.0096;*.1031;*.acm;*.ax;*.bin;*.bpl;*.cjstyles;*.cnv;*.com;*.cpl;"
    "*.dat;*.de;*.dic;*.dll*;*.drv;*.ds;*.dub;*.e32;*.efi;*.exe;*.fae;*.fil;*.flt;*.flt_1031;"
    "*.fon;*.fpi;*.fr;*.gsp;*.hxi;*.hxs;*.ico;*.iec;*.ime;*.ja;*.lex;*.lnk;*.msstyles;*.mui*;"
    "*.node;*.ocx;*.olb;*.old;*.otf;*.prearm;*.pyd;*.r0;*.rbf;*.rc;*.res*;*.rll*;*.rs;*.sam;"
    "*.scr;*.sfx;*.svn-base;*.svndll;*.svnexe;*.sys;*.tlb;*.tmp;*.tsp;*.ttc;*.ttf;*.vdm;*.w10;"
    "*.winmd;*.x64;*.x86;*.xll*;";
constexpr const char* kDocumentList =
    "*.123;*.book;*.dic;*.doc;*.doc?;*.dot;*.dot?;*.fm;*.frx;*.lex;*.lwp;*.mde;*.mdt;*.mpp;"
    "*.mwp;*.nk2;*.odp;*.odt;*.odm;*.one*;*.pdf;*.pip;*.pot;*.potx;*.pps;*.ppt;*.ppt?;*.pwi;"
    "*.pub;*.rtf;*.sam;*.thmx;*.vdx;*.vsd;*.vsdx;*.vss;*.vst;*.vsx;*.wk?;*.xla;*.xlam;*.xlk;"
    "*.xls;*.xls?;*.xlt;*.xlt?;";

}  // namespace

bool TExtensionLists::IsExecutable(const std::string& pPath) {
  static const TWildcardMatcher m(kExecutableList, true);
  return m.Matches(pPath);
}

bool TExtensionLists::IsDocument(const std::string& pPath) {
  static const TWildcardMatcher m(kDocumentList, true);
  return m.Matches(pPath);
}

bool TExtensionLists::HasAuthor(const std::string& pPath) {
  // Besides documents, mail files, programs, libraries and installer packages are counted as
  // carrying an author.
  static const TWildcardMatcher m(std::string(kDocumentList) + ";*.eml;*.exe;*.dll;*.msi", true);
  return m.Matches(pPath);
}

}  // namespace qor::properties
