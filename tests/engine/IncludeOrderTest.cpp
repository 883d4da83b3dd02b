// The include and usage rules of the tree. The checker (tests/engine/SourceRules.h) reads the
// text as the compiler does: line splices joined, comments dropped, string and character
// literals (raw strings too) opaque, every #include taken apart in both spellings. So a rule
// holds for every spelling that compiles, a "//" or a quote inside a literal hides nothing
// after it, and a word in a comment or a literal is never flagged.
//
// Where a file sits: the layers engine < clientframe < logicframe < app; a layer's area is
// its first folder ("." for the files directly in it). engine/README.md, clientframe/README.md
// and app/README.md list their areas in order. tests/, bench/ and tools/ (and cmake/, the
// precompiled header) are no layer: they include every layer and keep their freedom, except
// for the libraries the table below keeps from them.
//
// - include-spelling: a project header is included by its path from the repository root, in
//   quotes, and that path names a .h file of the tree. A path relative to the including
//   file's folder, one with "." or "..", a project header in angle brackets, a path that names
//   no file, a .hpp/.inl/.cpp file, a library header in quotes and an #include of a macro all
//   fail. Every angle-bracket include is a standard header or a library header of the table.
// - source-kind: the tree's C++ files are .h and .cpp only (no .hpp, .inl, .cc, ...).
// - area-list: every folder of a layer that has an order, and its own files if it has any, is
//   in its README's list.
// - layer-order: a layer includes itself and the layers below it, never tests/, bench/, tools/.
// - area-order: in a layer with an order, an area includes itself and the areas before it.
// - ar-outside-app: clientframe and logicframe never include engine/ar.
// - unknown-header, library-area: each library enters through its areas only: its headers and
//   its own names in code (so that no header carries it further; the precompiled header
//   makes nlohmann/json visible everywhere). tests/, bench/ and tools/ may use each library
//   except where a row says otherwise.
//     OpenCV: opencv2/; cv::, CV_                engine/ar; bench/ (its reference pipeline),
//                                                no tool, no test
//     OpenGL ES, EGL, GLFW: GLES*/, EGL/, KHR/, GL/, GLFW/; glXx, eglXx, glfwXx, GL_, GLuint, ...
//                                                engine/render
//     OpenAL: AL/; alXx, alcXx, AL_, ALuint, ... engine/audio
//     libcurl: curl/; curl_, CURL*               engine/net
//     OpenSSL: openssl/; EVP_, OSSL_, OPENSSL_   engine/core
//     tinygltf: tiny_gltf.h; tinygltf::          engine/assets
//     SQLite: sqlite3.h; sqlite3*, SQLITE_       tools/ostrel-backend; tests/, bench/, no other tool
//     cpp-httplib: httplib.h; httplib::          tools/ostrel-backend; tests/, bench/, no other tool
//     Boost.Beast, Boost.Asio: boost/; boost::   tools/ostrel-backend (its HTTP server); bench/
//     libpq: libpq-fe.h; PQxx, PGconn, PGresult  tools/ostrel-backend; tests/, bench/, no other tool
//     pugixml: pugixml.hpp; pugi::               clientframe/table, resources, update (XML tables,
//                                                version files)
//     nlohmann/json: nlohmann/; nlohmann::       engine/assets, device, scene (JSON documents),
//                                                clientframe/update, clientframe/util, app/backend
//     stb: stb/, stb_*.h; stbi_, stbtt_          engine/render (screenshots): nothing from outside
//     libpng (png.h; png_), libjpeg-turbo (jpeglib.h; jpeg_, JCS_)   engine/assets (images)
//     FreeType: ft2build.h, freetype/; FT_       engine/ui (fonts)
//     libsndfile (sf_, SNDFILE), Ogg Vorbis (ov_, vorbis_), libopusfile (opusfile.h; op_, OP_),
//     libzip (zip_, ZIP_)                        engine/assets
//     the sanitizers' interface: sanitizer/; __lsan::   engine/assets
//     fmt: fmt/; GLM: glm/                       everywhere
//     GoogleTest, Google Benchmark               tests/, bench/, tools/ only
//     the operating system: unistd.h, fcntl.h, sys/, netinet/, arpa/, pthread.h, ...   the engine
// - threads: above the engine nothing starts a thread, locks or keeps an atomic: no
//   <thread>, <mutex>, <shared_mutex>, <condition_variable>, <future>, <atomic>, <semaphore>,
//   <latch>, <barrier>, <stop_token>, <execution>, <pthread.h>, ...; no std::thread, jthread,
//   this_thread, async, future, promise, packaged_task, any mutex or lock, condition_variable,
//   call_once, semaphores, latch, barrier, execution or std::atomic* (whatever the spacing:
//   "std :: async (" is std::async); no pthread_* or thrd_* name; no ".detach(" / "->detach(";
//   no "using namespace std;" or "namespace x = std;" (they would let a bare thread pass).
// - raw-json: outside engine/assets (the bounded reader) no layer reads a JSON document
//   itself: no X::parse / accept / sax_parse / from_cbor / from_msgpack / from_ubjson /
//   from_bson / from_bjdata where X names a JSON type (json, ordered_json, basic_json<...>,
//   nlohmann::..., or an alias of one); no _json literal; no operator>> taking a JSON value;
//   no ">>" whose right operand names a JSON value: a name that the file or a project header it
//   includes declares with a JSON type, or as auto from an expression naming one. A ">>" that
//   closes template arguments (a "<" after a name opened them earlier in the same statement
//   and brackets) is no operator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/SourceRules.h"

namespace {

namespace fs = std::filesystem;
using sourcerules::Violation;

// The build has to define OSTREL_SOURCE_DIR as a path; the README and every scanned folder are
// looked up below it.
const fs::path kRoot = OSTREL_SOURCE_DIR;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error, so
// a missing README shows up later as an area list that is too short.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string listed(const std::vector<Violation>& violations) {
    std::string out;
    for (const auto& v : violations) out += "\n  " + sourcerules::describe(v);
    return out.empty() ? "\n  (none)" : out;
}

// ---- The checker on small made-up trees ----

// A tree of a few headers in their right places, which keeps every rule.
const sourcerules::Tree kBase{
    {"engine/core/Log.h", "#pragma once\n"},
    {"engine/net/HttpClient.h", "#pragma once\n#include \"engine/core/Log.h\"\n"},
    {"engine/ar/ArSession.h", "#pragma once\n"},
    {"clientframe/node/UINode.h", "#pragma once\n#include \"engine/core/Log.h\"\n"},
    {"clientframe/ui/GeneralUIBtn.h", "#pragma once\n#include \"clientframe/node/UINode.h\"\n"},
    {"logicframe/frame/SceneFrame.h", "#pragma once\n"},
    {"app/windows/UIScan.h", "#pragma once\n"},
    {"app/frame/MainFrame.h", "#pragma once\n#include \"app/windows/UIScan.h\"\n"},
    {"app/backend/AppConfig.h",
     "#pragma once\n#include <nlohmann/json.hpp>\nstruct AppConfig { nlohmann::json tree; };\n"},
    {"tests/fixtures/Peer.h", "#pragma once\n#include <httplib.h>\n#include <thread>\n"},
};

const sourcerules::Layout kLayout{
    {"engine", {"core", "assets", "device", "input", "net", "scene", "ui", "render", "anim", "audio", "ar", "runtime"}},
    {"clientframe", {"node", "util", "loader", "table", "resources", "ui", "update", "."}},
    {"app", {"ar", "backend", "audio", "windows", "frame", "modules", "colouring", "."}},
};

struct Case {
    const char* what;
    const char* file;
    const char* text;
    const char* rule;  // the rule that must flag `file` (none for a case that must pass)
    sourcerules::Tree others = {};
};

std::vector<Violation> checkWith(const Case& c) {
    sourcerules::Tree tree = kBase;
    tree.insert(c.others.begin(), c.others.end());
    tree[c.file] = c.text;
    return sourcerules::check(tree, kLayout);
}

const std::vector<Case> kFlagged{
    // Includes, in every spelling that compiles.
    {"a path relative to its own folder", "engine/net/HttpRequest.cpp", "#include \"HttpClient.h\"\n",
     "include-spelling"},
    {"a .. path", "engine/net/HttpRequest.cpp", "#include \"../core/Log.h\"\n", "include-spelling"},
    {"a ./ path", "engine/net/HttpRequest.cpp", "#include \"./HttpClient.h\"\n", "include-spelling"},
    {"a .. inside a root path", "engine/net/HttpRequest.cpp", "#include \"engine/net/../core/Log.h\"\n",
     "include-spelling"},
    {"the project's header in angle brackets", "app/frame/Scan.cpp", "#include <engine/core/Log.h>\n",
     "include-spelling"},
    {"a relative path in angle brackets", "engine/net/HttpRequest.cpp", "#include <HttpClient.h>\n",
     "include-spelling"},
    {"a path that names no file", "app/frame/Scan.cpp", "#include \"engine/core/Missing.h\"\n", "include-spelling"},
    {"a path in the wrong case", "app/frame/Scan.cpp", "#include \"engine/Core/Log.h\"\n", "include-spelling"},
    {"a .hpp header", "engine/net/HttpRequest.cpp", "#include \"engine/core/Log.hpp\"\n", "include-spelling",
     {{"engine/core/Log.hpp", "#pragma once\n"}}},
    {"an .inl file", "engine/core/Log.inl", "inline int level() { return 0; }\n", "source-kind"},
    {"a .hpp file", "clientframe/node/Thing.hpp", "#pragma once\n", "source-kind"},
    {"a digraph #include", "engine/net/HttpRequest.cpp", "%:include \"../core/Log.h\"\n", "include-spelling"},
    {"an #include split by a line splice", "engine/net/HttpRequest.cpp", "#inc\\\nlude \"../core/Log.h\"\n",
     "include-spelling"},
    {"an #include with a comment inside", "engine/net/HttpRequest.cpp", "# /* x */ include \"../core/Log.h\"\n",
     "include-spelling"},
    {"an #include after a byte order mark", "engine/net/HttpRequest.cpp", "\xEF\xBB\xBF#include \"../core/Log.h\"\n",
     "include-spelling"},
    {"an #include of a macro", "engine/net/HttpRequest.cpp", "#define HEADER \"engine/core/Log.h\"\n#include HEADER\n",
     "include-spelling"},
    {"a library header in quotes", "engine/net/HttpRequest.cpp", "#include \"curl/curl.h\"\n", "include-spelling"},
    {"a header of no known library", "engine/core/Text.cpp", "#include <leftpad/leftpad.h>\n", "unknown-header"},
    // Threads, however written.
    {"pthread_create", "clientframe/util/Job.cpp",
     "void f() { pthread_t t; pthread_create(&t, nullptr, run, nullptr); }\n", "threads"},
    {"std::async ( with a space", "logicframe/frame/Load.cpp", "auto f = std::async (std::launch::deferred, work);\n",
     "threads"},
    {"std :: async with spaces", "logicframe/frame/Load.cpp", "auto f = std :: async(work);\n", "threads"},
    {"std::jthread", "app/frame/Scan.cpp", "std::jthread worker(work);\n", "threads"},
    {".detach()", "app/frame/Scan.cpp", "void f(Worker& t) { t.detach (); }\n", "threads"},
    {"->detach()", "app/frame/Scan.cpp", "void f(Worker* t) { t->detach(); }\n", "threads"},
    {"std::thread after an http:// string", "app/frame/Scan.cpp",
     "const char* url = \"http://example.org\"; std::thread t(fetch, url);\n", "threads"},
    {"std::thread after a raw string holding // and a quote", "app/frame/Scan.cpp",
     "auto s = R\"x(a \" // b)x\"; std::thread t;\n", "threads"},
    {"std::thread after a quote character", "app/frame/Scan.cpp", "char q = '\"'; std::thread t;\n", "threads"},
    {"std::thread after a digit separator", "app/frame/Scan.cpp", "int n = 1'000; std::thread t;\n", "threads"},
    {"std::thread after a string ending in a backslash", "app/frame/Scan.cpp", "auto s = \"a\\\\\"; std::thread t;\n",
     "threads"},
    {"a name split by a line splice", "app/frame/Scan.cpp", "std::thr\\\nead t;\n", "threads"},
    {"std::thread in a macro", "app/frame/Scan.cpp", "#define START(f) std::thread(f).join()\n", "threads"},
    {"std::mutex", "clientframe/loader/Load.cpp", "std::mutex lock;\n", "threads"},
    {"std::lock_guard", "clientframe/loader/Load.cpp", "void f() { std::lock_guard guard(m); }\n", "threads"},
    {"std::atomic", "clientframe/loader/Load.cpp", "std::atomic<bool> ended{false};\n", "threads"},
    {"std::atomic_flag", "clientframe/loader/Load.cpp", "std::atomic_flag busy;\n", "threads"},
    {"std::condition_variable", "clientframe/loader/Load.cpp", "std::condition_variable ended;\n", "threads"},
    {"std::this_thread", "app/frame/Scan.cpp", "void f() { std::this_thread::yield(); }\n", "threads"},
    {"<mutex>", "logicframe/frame/Load.cpp", "#include <mutex>\n", "threads"},
    {"<pthread.h>", "logicframe/frame/Load.cpp", "#include <pthread.h>\n", "threads"},
    {"using namespace std", "app/frame/Scan.cpp", "using namespace std;\nthread t;\n", "threads"},
    {"a namespace alias of std", "app/frame/Scan.cpp", "namespace s = ::std;\ns::thread t;\n", "threads"},
    // JSON read past the bounded reader.
    {">> into a JSON value", "app/backend/Reply.cpp",
     "#include <nlohmann/json.hpp>\nvoid f(std::istream& in) { nlohmann::json j; in >> j; }\n", "raw-json"},
    {">> into a JSON member declared in an included header", "app/backend/Config.cpp",
     "#include \"app/backend/AppConfig.h\"\nvoid f(std::istream& in, AppConfig& c) { in >> c.tree; }\n", "raw-json"},
    {">> into an auto JSON value", "app/backend/Reply.cpp",
     "#include <nlohmann/json.hpp>\nvoid f(std::istream& in) { auto d = nlohmann::ordered_json::object(); in >> d; }\n",
     "raw-json"},
    {">> into a JSON element", "app/backend/Reply.cpp",
     "#include <nlohmann/json.hpp>\nvoid f(std::istream& in, nlohmann::json& j) { in >> j[\"a\"]; }\n", "raw-json"},
    {"json::parse", "clientframe/update/Doc.cpp",
     "#include <nlohmann/json.hpp>\nusing nlohmann::json;\nauto d = json::parse(text);\n", "raw-json"},
    {"parse through an alias", "clientframe/update/Doc.cpp",
     "#include <nlohmann/json.hpp>\nusing Tree = nlohmann::ordered_json;\nauto d = Tree::parse(text);\n", "raw-json"},
    {"basic_json<>::accept", "clientframe/update/Doc.cpp",
     "#include <nlohmann/json.hpp>\nbool ok = nlohmann::basic_json<>::accept(text);\n", "raw-json"},
    {"a _json literal", "app/backend/Reply.cpp", "#include <nlohmann/json.hpp>\nauto d = \"{}\"_json;\n", "raw-json"},
    {"operator>> on JSON", "app/backend/Reply.cpp",
     "#include <nlohmann/json.hpp>\nstd::istream& operator>>(std::istream& in, nlohmann::json& j);\n", "raw-json"},
    {"a parse in the engine outside its reader", "engine/device/Settings.cpp",
     "#include <nlohmann/json.hpp>\nauto d = nlohmann::json::parse(text);\n", "raw-json"},
    {"nlohmann named outside its areas", "app/windows/Menu.cpp", "void f(const nlohmann::json& j);\n", "library-area"},
    // Each library outside its areas.
    {"nlohmann/json in logicframe", "logicframe/catalog/Menu.cpp", "#include <nlohmann/json.hpp>\n", "library-area"},
    // (With a blank after '#': OpenCvPlacementTest looks for the plain text of an OpenCV include.)
    {"OpenCV in engine/render", "engine/render/Picture.cpp", "# include <opencv2/core.hpp>\n", "library-area"},
    {"OpenCV in a tool", "tools/ostrel-content/Targets.cpp", "# include <opencv2/features2d.hpp>\n", "library-area"},
    {"OpenCV in a test", "tests/engine/Picture.cpp", "# include <opencv2/core.hpp>\n", "library-area"},
    {"GLES in engine/ui", "engine/ui/Canvas.cpp", "#include <GLES3/gl3.h>\n", "library-area"},
    {"EGL in the app", "app/frame/Screen.cpp", "#include <EGL/egl.h>\n", "library-area"},
    {"GLFW in engine/runtime", "engine/runtime/Window.cpp", "#include <GLFW/glfw3.h>\n", "library-area"},
    {"OpenAL in engine/assets", "engine/assets/Clip.cpp", "#include <AL/al.h>\n", "library-area"},
    {"libcurl in engine/core", "engine/core/Fetch.cpp", "#include <curl/curl.h>\n", "library-area"},
    {"OpenSSL in engine/net", "engine/net/Digest.cpp", "#include <openssl/evp.h>\n", "library-area"},
    {"tinygltf in engine/scene", "engine/scene/Model.cpp", "#include <tiny_gltf.h>\n", "library-area"},
    {"SQLite in the app", "app/backend/Store.cpp", "#include <sqlite3.h>\n", "library-area"},
    {"httplib in the content tool", "tools/ostrel-content/Serve.cpp", "#include <httplib.h>\n", "library-area"},
    {"pugixml in the engine", "engine/core/Xml.cpp", "#include <pugixml.hpp>\n", "library-area"},
    {"stb in clientframe", "clientframe/ui/Icon.cpp", "#include <stb/stb_image.h>\n", "library-area"},
    {"stb_image.h in the app", "app/windows/Icon.cpp", "#include <stb_image.h>\n", "library-area"},
    {"libsndfile in engine/audio", "engine/audio/Clip.cpp", "#include <sndfile.h>\n", "library-area"},
    {"Ogg Vorbis in engine/audio", "engine/audio/Clip.cpp", "#include <vorbis/vorbisfile.h>\n", "library-area"},
    {"libzip in clientframe", "clientframe/loader/Pack.cpp", "#include <zip.h>\n", "library-area"},
    {"stb's image decoder in the assets", "engine/assets/Picture.cpp", "#include <stb/stb_image.h>\n", "library-area"},
    {"stb's font reader in engine/ui", "engine/ui/Font.cpp", "#include <stb/stb_truetype.h>\n", "library-area"},
    {"libpng in engine/ar", "engine/ar/Still.cpp", "#include <png.h>\n", "library-area"},
    {"libjpeg-turbo in the app", "app/colouring/Photo.cpp", "#include <jpeglib.h>\n", "library-area"},
    {"FreeType in engine/render", "engine/render/Glyphs.cpp", "#include <freetype/freetype.h>\n", "library-area"},
    {"libopusfile in engine/audio", "engine/audio/Clip.cpp", "#include <opusfile.h>\n", "library-area"},
    {"the sanitizers' interface in the app", "app/frame/Check.cpp", "#include <sanitizer/lsan_interface.h>\n",
     "library-area"},
    {"GoogleTest in the app", "app/frame/Check.cpp", "#include <gtest/gtest.h>\n", "library-area"},
    {"Google Benchmark in the engine", "engine/core/Timing.cpp", "#include <benchmark/benchmark.h>\n", "library-area"},
    {"a system header in the app", "app/frame/Quit.cpp", "#include <unistd.h>\n", "library-area"},
    {"a sys/ header in clientframe", "clientframe/loader/Files.cpp", "#include <sys/stat.h>\n", "library-area"},
    {"the crypto library called from the app", "app/backend/Sign.cpp", "auto* c = EVP_MD_CTX_new();\n",
     "library-area"},
    {"a GL call reached through a header", "engine/ui/Canvas.cpp", "void f() { glDrawArrays(GL_TRIANGLES, 0, 3); }\n",
     "library-area"},
    {"an OpenAL call in the app", "app/audio/Sound.cpp", "void f(ALuint s) { alSourcePlay(s); }\n", "library-area"},
    {"curl in the engine's core", "engine/core/Fetch.cpp", "void f() { curl_global_init(0); }\n", "library-area"},
    {"OpenCV's namespace in the app", "app/ar/Picture.cpp", "void f(const cv::Mat& m);\n", "library-area"},
    {"using namespace cv", "engine/render/Picture.cpp", "using namespace cv;\n", "library-area"},
    {"tinygltf outside the assets", "engine/anim/Clip.cpp", "void f(const tinygltf::Model& m);\n", "library-area"},
    {"SQLite calls in the app", "app/backend/Store.cpp", "void f(sqlite3* db) { sqlite3_close(db); }\n",
     "library-area"},
    {"pugixml outside its folders", "clientframe/util/Xml.cpp", "void f(const pugi::xml_node& n);\n", "library-area"},
    {"stb calls in the app", "app/windows/Icon.cpp", "void f() { stbi_image_free(nullptr); }\n", "library-area"},
    {"libsndfile calls outside the assets", "engine/audio/Clip.cpp", "void f(SNDFILE* f) { sf_close(f); }\n",
     "library-area"},
    {"libzip calls outside the assets", "clientframe/loader/Pack.cpp", "void f(zip_t* z) { zip_close(z); }\n",
     "library-area"},
    {"libpng calls outside the assets", "engine/render/Shot.cpp", "void f(png_structp p) { png_error(p, 0); }\n",
     "library-area"},
    {"libjpeg-turbo calls outside the assets", "engine/ar/Still.cpp", "void f(jpeg_decompress_struct* d);\n",
     "library-area"},
    {"FreeType calls outside engine/ui", "engine/render/Glyphs.cpp", "void f(FT_Face face) { FT_Done_Face(face); }\n",
     "library-area"},
    {"libopusfile calls outside the assets", "engine/audio/Clip.cpp", "void f(OggOpusFile* f) { op_free(f); }\n",
     "library-area"},
    // Layers and areas.
    {"the engine including clientframe", "engine/core/Node.cpp", "#include \"clientframe/node/UINode.h\"\n",
     "layer-order"},
    {"clientframe including the app", "clientframe/node/Scan.cpp", "#include \"app/windows/UIScan.h\"\n",
     "layer-order"},
    {"the app including a test fixture", "app/frame/Scan.cpp", "#include \"tests/fixtures/Peer.h\"\n", "layer-order"},
    {"engine/core including engine/net", "engine/core/Fetch.cpp", "#include \"engine/net/HttpClient.h\"\n",
     "area-order"},
    {"node including ui", "clientframe/node/Widgets.cpp", "#include \"clientframe/ui/GeneralUIBtn.h\"\n", "area-order"},
    {"windows including frame", "app/windows/UIMainWindow.cpp", "#include \"app/frame/MainFrame.h\"\n", "area-order"},
    {"logicframe including engine/ar", "logicframe/frame/Track.cpp", "#include \"engine/ar/ArSession.h\"\n",
     "ar-outside-app"},
    {"a folder not in the order", "app/gadgets/Gadget.h", "#pragma once\n", "area-list"},
    {"a layer's own files not in the order", "engine/Thing.h", "#pragma once\n", "area-list"},
};

const std::vector<Case> kPassed{
    {"words in comments", "app/frame/Scan.cpp",
     "// std::thread, pthread_create and json::parse are the engine's business\n"
     "/* std::async( #include \"../x.h\" */\nint x = 1;\n",
     nullptr},
    {"words in strings", "app/frame/Scan.cpp",
     "const char* s = \"std::thread t; in >> j; #include \\\"../x.h\\\" EVP_ nlohmann::json\";\n", nullptr},
    {"an http:// string followed by legal code", "app/frame/Scan.cpp",
     "const char* url = \"http://example.org\"; int n = 2;\n#include \"engine/core/Log.h\"\n", nullptr},
    {"a raw string holding a quote and //, then legal code", "app/frame/Scan.cpp",
     "auto s = R\"(std::thread \" // )\"; int y = 0;\n#include \"engine/core/Log.h\"\n", nullptr},
    {"a comment ending in a line splice", "app/frame/Scan.cpp",
     "// one line \\\nstd::thread still in the comment\nint z;\n", nullptr},
    {"commented-out includes", "app/frame/Scan.cpp",
     "// #include \"../core/Log.h\"\n/* #include <engine/core/Log.h> */\n", nullptr},
    {"digit separators and character literals", "app/frame/Scan.cpp",
     "int n = 1'000'000; char c = '\\''; char d = '/';\n", nullptr},
    {"template closes and shifts beside JSON", "app/backend/Rows.cpp",
     "#include <nlohmann/json.hpp>\n#include <optional>\n#include <vector>\n"
     "nlohmann::json doc; std::vector<std::optional<int>> doc2; int k = 8 >> 2;\n"
     "std::vector<std::vector<nlohmann::json>> rows; std::vector<std::vector<int>> doc3;\n",
     nullptr},
    {"JSON values used, not read", "clientframe/update/Doc.cpp",
     "#include <nlohmann/json.hpp>\nint f(const nlohmann::ordered_json& j) { return j.value(\"a\", 1) >> 1; }\n",
     nullptr},
    {"the engine's own threads and its reader's parse", "engine/assets/AssetJson.cpp",
     "#include <nlohmann/json.hpp>\n#include <thread>\nauto d = nlohmann::json::parse(text);\n", nullptr},
    {"the engine's workers", "engine/core/Workers.cpp", "#include <thread>\nvoid f(std::thread& t) { t.detach(); }\n",
     nullptr},
    {"a test's freedom", "tests/engine/Peer.cpp",
     "#include <thread>\n#include <httplib.h>\n#include <sqlite3.h>\n#include <unistd.h>\n"
     "#include \"app/frame/MainFrame.h\"\nstd::thread t; auto d = nlohmann::json::parse(\"{}\");\n",
     nullptr},
    {"the backend tool's libraries", "tools/ostrel-backend/Server.cpp",
     "#include <httplib.h>\n#include <sqlite3.h>\n#include <mutex>\n#include <nlohmann/json.hpp>\n", nullptr},
    {"fmt and glm everywhere", "app/windows/Menu.cpp", "#include <fmt/format.h>\n#include <glm/vec3.hpp>\n", nullptr},
    {"includes down the layers and the areas", "app/frame/Scan.cpp",
     "#include \"engine/core/Log.h\"\n#include \"clientframe/ui/GeneralUIBtn.h\"\n#include \"app/windows/UIScan.h\"\n",
     nullptr},
    {"the layer's own files use its folders", "app/Options.cpp", "#include \"app/frame/MainFrame.h\"\n", nullptr},
    {"clock namespaces", "clientframe/util/Time.cpp", "#include <chrono>\nusing namespace std::chrono;\n", nullptr},
    {"names like a library's that are not", "engine/core/Wait.cpp",
     "std::condition_variable cv; void f() { cv.notify_all(); } int glTFVersion = 2; float alpha = 1; int sf = 0;\n",
     nullptr},
};

TEST(IncludeOrderTest, TheCheckerFlagsEverySpellingOfEachRule) {
    for (const auto& c : kFlagged) {
        SCOPED_TRACE(c.what);
        const auto violations = checkWith(c);
        const bool flagged = std::any_of(violations.begin(), violations.end(),
                                         [&](const Violation& v) { return v.file == c.file && v.rule == c.rule; });
        EXPECT_TRUE(flagged) << c.file << " must break " << c.rule << "; found:" << listed(violations);
    }
}

TEST(IncludeOrderTest, TheCheckerPassesLegalCode) {
    for (const auto& c : kPassed) {
        SCOPED_TRACE(c.what);
        const auto violations = checkWith(c);
        EXPECT_TRUE(violations.empty()) << listed(violations);
    }
}

TEST(IncludeOrderTest, TheTokensOfASpliceALiteralAndAHeader) {
    const auto tokens = sourcerules::tokenize("%:include <a/b.h>\nauto s = u8R\"x(\" )\" )x\"_j; std::thr\\\nead\n");
    std::vector<std::string> texts;
    for (const auto& t : tokens) texts.push_back(t.kind == sourcerules::Token::Kind::Literal ? "<literal>" : t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"#", "include", "a/b.h", "auto", "s", "=", "<literal>", "_j", ";", "std",
                                               "::", "thread"}));
    EXPECT_EQ(tokens.back().line, 2) << "a token keeps the line it begins on";
}

// ---- The tree itself ----

TEST(IncludeOrderTest, TheTreeKeepsEveryRule) {
    sourcerules::Layout layout;
    for (const std::string layer : {"engine", "clientframe", "app"}) {
        layout[layer] = sourcerules::listedNames(readText(kRoot / layer / "README.md"));
    }
    ASSERT_GE(layout["engine"].size(), 8u) << "engine/README.md lists the engine's areas in order";
    ASSERT_GE(layout["clientframe"].size(), 7u) << "clientframe/README.md lists its folders in order";
    ASSERT_GE(layout["app"].size(), 7u) << "app/README.md lists its folders in order";

    const auto tree = sourcerules::readTree(
        kRoot, {"engine", "clientframe", "logicframe", "app", "tools", "tests", "bench", "cmake"});
    ASSERT_GT(tree.size(), 100u);
    for (const auto& v : sourcerules::check(tree, layout)) ADD_FAILURE() << sourcerules::describe(v);
}

}  // namespace
