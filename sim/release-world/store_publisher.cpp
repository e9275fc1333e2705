/*
 * Builds a release store on disk: ZIP archives, stamped installers, the JSON that describes them
 * and detached signatures. An API release is archived first, then read back to be measured and
 * hashed, and its descriptor is written and signed last. An installer is written, then merged into
 * a manifest it shares with the others, and that manifest is signed again. A signature covers a
 * file's exact bytes, so whatever rewrites the JSON must sign it afterwards.
 */
#include "store_publisher.h"

#include "installer_stamp.h"
#include "platform/sim/sim_root.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sodium.h>
#include <stdexcept>
#include <zip.h>

namespace fs = std::filesystem;

namespace sim {
namespace {

// Lets an exception in writeZip drop the pending entries and free the archive without writing it.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::string lastModifiedNow() {
    return expiryIn(0);
}

std::string apiSettings() {
    // ordered_json keeps the sections in the order given here; plain json would sort them by name.
    const nlohmann::ordered_json settings = {
        {"Logging",
         {{"LogLevel", {{"Default", "Information"}, {"Microsoft.AspNetCore", "Warning"}}}}},
        {"AllowedHosts", "*"},
        {"Account", nlohmann::ordered_json::object()},
        {"Service", {{"portHttp", 5080}, {"portHttps", 5443}}},
        {"SageConfiguration",
         {{"cialFile", nullptr},
          {"cialUser", nullptr},
          {"cialPassword", ""},
          {"cptaFile", nullptr},
          {"cptaUser", nullptr},
          {"cptaPassword", ""}}},
        {"ConnectionStrings", {{"SageDbContext", ""}, {"AppDbContext", ""}}},
        {"ActiveLettuceEncrypt", false},
    };
    return settings.dump(2);
}

std::string dependencyManifest(int sageMajor, const std::string& version) {
    const nlohmann::ordered_json library = {
        {"type", "package"}, {"serviceable", true}, {"sha512", ""}};
    nlohmann::ordered_json libraries;
    libraries["Quorvel/" + version] = {{"type", "project"}, {"serviceable", false}, {"sha512", ""}};
    libraries["Microsoft.Data.SqlClient/5.2.0"] = library;
    libraries["LettuceEncrypt/1.3.3"] = library;
    // Ties the release to its Sage line: major 11 gives "Objets100cLib/11.0.0", listed as a
    // reference and not as a package.
    libraries["Objets100cLib/" + std::to_string(sageMajor) + ".0.0"] = {
        {"type", "reference"}, {"serviceable", false}, {"sha512", ""}};
    const nlohmann::ordered_json manifest = {
        {"runtimeTarget", {{"name", ".NETCoreApp,Version=v8.0/win-x86"}, {"signature", ""}}},
        {"compilationOptions", nlohmann::ordered_json::object()},
        {"libraries", libraries},
    };
    return manifest.dump(2);
}

std::string runtimeConfig() {
    return nlohmann::ordered_json{
        {"runtimeOptions",
         {{"tfm", "net8.0"},
          {"framework", {{"name", "Microsoft.AspNetCore.App"}, {"version", "8.0.0"}}}}}}
        .dump(2);
}

void writeFile(const fs::path& file, const std::string& content) {
    // A new store has none of its folders yet, and the file cannot be created before its parent
    // exists.
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, content);
}

} // namespace

std::string expiryIn(long long seconds) {
    const std::time_t moment =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) +
        static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&moment, &utc);
    // Room enough: a four-digit year gives 20 characters, such as 2024-05-17T09:41:03Z, and the
    // terminating zero.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string defaultExpiry() {
    // 2,592,000 seconds; the LL makes the whole product a long long.
    return expiryIn(30LL * 24 * 3600);
}

std::string sha256Hex(const std::string& bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
    std::string hex;
    for (const unsigned char byte : digest) {
        // Two digits and the terminating zero. %02x keeps a leading zero, so byte 10 gives "0a"
        // and the 32-byte digest always gives 64 characters.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Replaces an archive already at this path. Entries are only queued in the loop and zip_close
// produces the file, so a failing entry raises before the archive is written.
void writeZip(const fs::path& file, const std::vector<ArchiveEntry>& entries) {
    fs::create_directories(file.parent_path());
    int errorCode = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode));
    if (!archive) {
        throw std::runtime_error("cannot create " + file.string());
    }
    // By reference on purpose: a copy made for each turn of the loop would be gone by the time
    // zip_close reads its content.
    for (const ArchiveEntry& entry : entries) {
        const bool isFolder = entry.name.ends_with('/');
        zip_int64_t index = -1;
        if (isFolder) {
            index = zip_dir_add(archive.get(), entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The archive copies the bytes when it is closed; until then they must live on.
            zip_source_t* source =
                zip_source_buffer(archive.get(), entry.content.data(), entry.content.size(), 0);
            // With ZIP_FL_OVERWRITE a repeated file name replaces the earlier entry instead of
            // failing.
            index = source ? zip_file_add(archive.get(), entry.name.c_str(), source,
                                          ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                           : -1;
            // zip_file_add takes over the source only when it succeeds; a refused one is still
            // ours to free.
            if (index < 0 && source) {
                zip_source_free(source);
            }
        }
        if (index < 0) {
            throw std::runtime_error("cannot add " + entry.name + ": " +
                                     zip_strerror(archive.get()));
        }
        // The fastest level: published packages hold debug builds of a hundred
        // megabytes, and the tests publish them on busy machines.
        if (!isFolder &&
            zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0) {
            throw std::runtime_error("cannot compress " + entry.name);
        }
        // The Unix mode sits in the upper 16 bits of the attributes: 0100755 (a regular file,
        // 0755) is 0x81ED, stored as 0x81ED0000. The cast to unsigned comes before the shift
        // because that value does not fit a signed 32-bit int.
        if (entry.executable &&
            zip_file_set_external_attributes(archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(0100755) << 16) != 0) {
            throw std::runtime_error("cannot mark " + entry.name + " executable");
        }
    }
    // A failed zip_close leaves the archive open, so its error text can still be read and
    // ZipDiscard frees it afterwards.
    if (zip_close(archive.get()) != 0) {
        throw std::runtime_error("cannot write " + file.string() + ": " +
                                 zip_strerror(archive.get()));
    }
    // A successful zip_close has already freed the archive; without the release ZipDiscard would
    // free it a second time.
    archive.release();
}

std::vector<ArchiveEntry> apiReleaseFiles(const std::string& serviceProgram, int sageMajor,
                                          const std::string& version) {
    // Only the program is marked executable. The trailing slash of "wwwroot/" is what makes
    // writeZip add a folder entry.
    return {
        {"Quorvel.exe", serviceProgram, true},
        {"appsettings.json", apiSettings()},
        {"Quorvel.deps.json", dependencyManifest(sageMajor, version)},
        {"Quorvel.runtimeconfig.json", runtimeConfig()},
        {"wwwroot/", ""},
        {"wwwroot/index.html", "<!doctype html><title>Quorvel API " + version + "</title>\n"},
    };
}

void signStoreFile(const fs::path& file, const WorldSigningKey& key) {
    // += extends the name itself, so latest.json becomes latest.json.sig, where / would add a path
    // component. The bytes are read back from disk, so the file must be in its final form before
    // this call.
    writeFile(fs::path(file) += ".sig", key.sign(readWholeFile(file)));
}

nlohmann::ordered_json publishApiRelease(const fs::path& store, const std::string& baseUrl,
                                         int sageMajor, const std::string& version,
                                         const std::vector<ArchiveEntry>& files,
                                         const WorldSigningKey& key, const std::string& expires) {
    const std::string line = std::to_string(sageMajor);
    const std::string fileName = "quorvel-api-sage" + line + "-" + version + ".zip";
    const fs::path folder = store / "releases" / "api" / line;
    const fs::path archive = folder / fileName;
    writeZip(archive, files);
    const std::string bytes = readWholeFile(archive);
    // Size and digest come from the archive as read back from disk. downloadUrl repeats the folder
    // layout above, so the two must change together; baseUrl is expected without a slash at its
    // end, as one is added here.
    const nlohmann::ordered_json descriptor = {
        {"kind", "quorvel-api-release"},
        {"sageLine", sageMajor},
        {"expires", expires},
        {"version", version},
        {"filename", fileName},
        {"downloadUrl", baseUrl + "/releases/api/" + line + "/" + fileName},
        {"size", bytes.size()},
        {"lastModified", lastModifiedNow()},
        {"sha256", sha256Hex(bytes)},
    };
    // Written once the archive is in place, so the descriptor does not name a file that is still
    // to come.
    writeFile(folder / "latest.json", descriptor.dump(2));
    signStoreFile(folder / "latest.json", key);
    return descriptor;
}

void publishObjetsMetiersInstaller(const fs::path& store, const std::string& installerProgram,
                                   const InstallerBuild& build, const WorldSigningKey& key,
                                   const std::string& expires) {
    const fs::path file = store / "objets100c" / build.fileName;
    // The stamped bytes are both written and measured; the size and digest of installerProgram
    // would describe the program before stamping.
    const std::string installer = stampedInstaller(installerProgram, build);
    writeFile(file, installer);
    // perm_options::add keeps the read and write bits; the default would replace them and leave
    // the file with execute bits alone.
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    const fs::path manifestFile = store / "objets100c" / "manifest.json";
    // Serves a store without a manifest. An existing one replaces this value whole, which keeps
    // the installers listed earlier.
    nlohmann::ordered_json manifest = {{"kind", "objets-metiers-installers"},
                                       {"expires", expires},
                                       {"files", nlohmann::ordered_json::object()}};
    if (fs::exists(manifestFile)) {
        manifest = nlohmann::ordered_json::parse(readWholeFile(manifestFile));
    }
    // Set again because a parsed manifest brings its old values. One "expires" covers the whole
    // list, so publishing a single installer moves the date for the others too.
    manifest["kind"] = "objets-metiers-installers";
    manifest["expires"] = expires;
    // Keyed by file name: publishing the same build again replaces its entry instead of adding a
    // second one.
    manifest["files"][build.fileName] = {{"size", installer.size()},
                                         {"sha256", sha256Hex(installer)},
                                         {"version", build.displayVersion}};
    writeFile(manifestFile, manifest.dump(2));
    signStoreFile(manifestFile, key);
}

void publishObjetsMetiersInstallers(const fs::path& store, const std::string& installerProgram,
                                    const WorldSigningKey& key, const std::string& expires) {
    for (const InstallerBuild& build : objetsMetiersBuilds()) {
        publishObjetsMetiersInstaller(store, installerProgram, build, key, expires);
    }
}

} // namespace sim
