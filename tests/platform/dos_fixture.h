// Test support: a temporary host directory as drive C: (the process's working
// directory while the test runs) and helpers to make host files in it.
#pragma once

#include <string>

class DosTempDir {
public:
    // Makes a fresh directory, enters it, clears the ZELNOR_* variables and
    // calls dos_init_drives.
    DosTempDir();
    // Leaves the directory, removes it and closes every DOS handle.
    ~DosTempDir();
    DosTempDir(const DosTempDir&) = delete;
    DosTempDir& operator=(const DosTempDir&) = delete;

    const std::string& path() const { return path_; }
    // Host path of a name below the directory.
    std::string host(const std::string& rel) const { return path_ + "/" + rel; }
    // Writes a host file (directories on the way are made).
    void write(const std::string& rel, const std::string& data, unsigned mode = 0644) const;
    void mkdir(const std::string& rel) const;
    // The contents of a host file ("<missing>" when it cannot be read).
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;

private:
    std::string path_;
    std::string old_cwd_;
};
