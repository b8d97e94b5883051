/*
 * Tells files apart by turning each path into a text key, under which FileClaims stores an owner
 * and later finds it. The key is worked out from the disk at each call, so a file created between
 * Claim and OwnerOf changes from a path key to an inode key and is no longer matched.
 * ScriptFileFor gives the path of the script to claim.
 */
#include "programs/render_plan.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/atomic_file.h"
#include "scripts/script_loader.h"

namespace {

namespace fs = std::filesystem;

// One text per file: its device and inode, or the path it would be made at
// with every link in the way followed.
std::string IdentityOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0)
        return "i" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    std::error_code error;
    const fs::path absolute = fs::absolute(FollowLinks(path), error);
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return "p" + (error ? absolute.lexically_normal() : canonical).string();
}

}  // namespace

std::string ScriptFileFor(const std::string& script) {
    if (script.find('/') != std::string::npos) return script;
    struct stat status {};
    // lstat sees a dangling link as present, so its name is kept. Any error but ENOENT keeps the
    // name too.
    if (lstat(script.c_str(), &status) == 0 || errno != ENOENT) return script;
    const std::string examples = InstalledExamplesFolder();
    return examples.empty() ? script : examples + "/" + script;
}

void FileClaims::Claim(const std::string& path, const std::string& owner) { owners_.emplace(IdentityOf(path), owner); }

std::string FileClaims::OwnerOf(const std::string& path) const {
    const auto found = owners_.find(IdentityOf(path));
    return found == owners_.end() ? std::string() : found->second;
}
