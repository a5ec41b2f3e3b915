// Repair of a 100k-row database file beside a plain copy of the same rows, in the same run.
//
// File: one table of 100 000 rows (ID unique, MEMBER indexed, AMOUNT, NOTE), made once.
//   Repair_File100k  TSDBDatabase::RepairDatabase: every table copied record by record in
//                    storage order into a new file (indexes rebuilt), synced, checked and put
//                    in the file's place
//   Copy_File100k    TSDBDatabase::CompactDatabase: the same copy of the same rows without the
//                    repair's salvage reads (the plain copy)
// Every iteration starts from a copy of the made file (not timed) and is timed by the clock,
// as the syncs wait for the device.  The counter "syncs_per_record" counts the file syncs the
// iteration asked for (through the file-system seam) per row; the ratio table gives the
// repair's time over the copy's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "engine/access/data_access.h"
#include "engine/access/database.h"
#include "engine/access/local_session.h"
#include "engine/access/table.h"
#include "engine/platform/file_system.h"
#include "engine/storage/disk/disk_database_data.h"

namespace {

using bench::Check;

constexpr int kRowCount = 100000;

// The program's file system, counting the syncs asked of it.
class CountingFileSystem : public sdb::platform::FileSystem {
 public:
  std::atomic<int64_t> syncs{0};

  std::unique_ptr<sdb::platform::FileHandle> Open(const std::string& path,
                                                  sdb::platform::OpenAccess access,
                                                  sdb::platform::ShareMode share,
                                                  sdb::platform::OsError* error) override {
    return Wrap(base_.Open(path, access, share, error));
  }
  std::unique_ptr<sdb::platform::FileHandle> Create(const std::string& path,
                                                    sdb::platform::OsError* error) override {
    return Wrap(base_.Create(path, error));
  }
  bool Exists(const std::string& path) override { return base_.Exists(path); }
  bool WritePermitted(const std::string& path) override { return base_.WritePermitted(path); }
  bool ShareConflict(const std::string& path, sdb::platform::ShareMode share) override {
    return base_.ShareConflict(path, share);
  }

 private:
  class Handle : public sdb::platform::FileHandle {
   public:
    Handle(std::unique_ptr<sdb::platform::FileHandle> base, std::atomic<int64_t>& syncs)
        : base_(std::move(base)), syncs_(syncs) {}
    const std::string& Path() const override { return base_->Path(); }
    bool ReadOnly() const override { return base_->ReadOnly(); }
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) override {
      return base_->ReadAt(offset, buffer, count);
    }
    size_t WriteAt(uint64_t offset, const void* buffer, size_t count) override {
      return base_->WriteAt(offset, buffer, count);
    }
    int64_t Size() override { return base_->Size(); }
    bool SetSize(int64_t size) override { return base_->SetSize(size); }
    bool Flush() override {
      ++syncs_;
      return base_->Flush();
    }
    sdb::platform::LockResult Lock(uint64_t offset, uint64_t length) override {
      return base_->Lock(offset, length);
    }
    sdb::platform::LockResult Unlock(uint64_t offset, uint64_t length) override {
      return base_->Unlock(offset, length);
    }
    bool IsLocked(uint64_t offset, uint64_t length) override {
      return base_->IsLocked(offset, length);
    }
    bool LocksUnsupported() const override { return base_->LocksUnsupported(); }
    sdb::platform::OsError LastError() const override { return base_->LastError(); }

   private:
    std::unique_ptr<sdb::platform::FileHandle> base_;
    std::atomic<int64_t>& syncs_;
  };

  std::unique_ptr<sdb::platform::FileHandle> Wrap(
      std::unique_ptr<sdb::platform::FileHandle> handle) {
    if (handle == nullptr) return nullptr;
    return std::make_unique<Handle>(std::move(handle), syncs);
  }

  sdb::platform::FileSystem& base_ = sdb::platform::DefaultFileSystem();
};

// The data-access layer with the counting file system under every database file, and the
// made file.
class Setup {
 public:
  static Setup& Get() {
    static Setup* setup = new Setup();  // lives to the end of the program
    return *setup;
  }
  CountingFileSystem files;
  std::string folder;
  std::string pristine;

 private:
  Setup() {
    sdb::TSDBLocalSession::SetDiskDatabaseFactory([this](const std::string&) {
      return std::make_unique<sdb::TSDBDiskDatabaseData>(files);
    });
    folder = bench::BenchFile("repair");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    pristine = folder + "/pristine.sdb";
    sdb::TSDBDatabase db(nullptr);
    db.SetDatabaseName("make");
    db.SetDatabaseFileName(pristine);
    db.SilentMode = true;
    db.CreateDatabase();
    db.Open();
    sdb::TSDBTable t(nullptr);
    t.SetDatabaseName("make");
    t.SetTableName("SALES");
    t.FieldDefs().Add("ID", sdb::TFieldType::ftInteger);
    t.FieldDefs().Add("MEMBER", sdb::TFieldType::ftInteger);
    t.FieldDefs().Add("AMOUNT", sdb::TFieldType::ftInteger);
    t.FieldDefs().Add("NOTE", sdb::TFieldType::ftString, 20);
    t.IndexDefs().Add("PK", "ID", {sdb::TIndexOption::ixUnique});
    t.IndexDefs().Add("BYMEMBER", "MEMBER", {});
    t.CreateTable();
    t.Open();
    db.StartTransaction();
    for (int i = 1; i <= kRowCount; ++i)
      t.AppendRecord({i, i % 3000, i * 25, "sale " + std::to_string(i)});
    db.Commit(true);
    t.Close();
    db.Close();
  }

  sdb::TSDBDataAccess access_;
};

void CopyFile(benchmark::State& state, bool repair) {
  Setup& setup = Setup::Get();
  const std::string path = setup.folder + (repair ? "/repair.sdb" : "/copy.sdb");
  int64_t syncs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path + ".tmp");
    std::filesystem::remove(path + ".bak");
    std::filesystem::copy_file(setup.pristine, path,
                               std::filesystem::copy_options::overwrite_existing);
    sdb::TSDBDatabase db(nullptr);
    db.SetDatabaseName(repair ? "repair" : "copy");
    db.SetDatabaseFileName(path);
    db.SilentMode = true;
    const int64_t before = setup.files.syncs;
    state.ResumeTiming();
    std::string log;
    bool done = true;
    if (repair)
      db.RepairDatabase(log);
    else
      done = db.CompactDatabase();
    state.PauseTiming();
    syncs += setup.files.syncs - before;
    sdb::TSDBTable t(nullptr);
    t.SetDatabaseName(db.DatabaseName());
    t.SetTableName("SALES");
    t.Open();
    Check(state, done && log.empty() && t.RecordCount() == kRowCount, "wrong copy");
    t.Close();
    db.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRowCount);
  state.counters["syncs_per_record"] =
      static_cast<double>(syncs) / static_cast<double>(state.iterations() * kRowCount);
}

void BM_Repair_File100k(benchmark::State& state) { CopyFile(state, true); }
void BM_Copy_File100k(benchmark::State& state) { CopyFile(state, false); }

BENCHMARK(BM_Repair_File100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Copy_File100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, {"Repair"}, {"Copy"}); }
