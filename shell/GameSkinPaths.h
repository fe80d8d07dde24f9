// The path rules of skins, kept free of Qt so that every build checks them: folders of GBK
// paths, names from a skin that must stay inside its folder, folder entries that may be skins,
// letter case, and the order in which the skin menu walks the installed skins.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Up to and including the last '\' or '/', stepping over GBK characters whose second byte
// looks like a backslash; "" when there is none.
std::string SkinFolderOf(const std::string& gbkPath);

// A file name read from a skin that stays inside the skin's folder: relative, no drive, no
// ".." component. The empty name is allowed (it names the folder itself).
bool IsSkinRelativeName(const std::string& gbkName);

// A folder entry (native UTF-8 name) that may be a skin: not "." or "..", no separator of
// either kind or drive colon, and spelt the same after the trip through GBK.
bool IsSkinFolderName(std::string_view utf8Name);

// ASCII letters folded to lower case; GBK characters kept as they are.
std::string FoldSkinPathCase(const std::string& gbkText);

// True when the GBK path, resolved on this system, lies inside the GBK folder (symbolic links
// followed); false when either cannot be resolved.
bool IsPathInsideFolder(const std::string& gbkPath, const std::string& gbkFolder);

// A file name read from a skin, and the file it names on this system, both inside the skin's
// folder: the name passes IsSkinRelativeName and the file, symbolic links followed, lies inside
// the folder (a link inside a skin must not read a file elsewhere). The empty name is allowed.
bool IsSkinFileInside(const std::string& gbkFolder, const std::string& gbkName);

// The order in which the skin menu walks an index filled in index order: 17 buckets of
// index / 16, newest entry first within a bucket.
std::vector<int> SkinMenuWalkOrder(const std::map<int, std::string>& index);
