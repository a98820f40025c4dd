#pragma once
#include "monitor/CompositingHold.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A session service that holds off the screensaver, the lock and display
// sleep while one of its callers asks it to.
struct TAwakeService {
  const char* Name;
  const char* Path;
  const char* Interface;
};
// In the order they are asked: the first that has an owner holds. The power
// manager's inhibit covers display sleep and the X server's timer too.
extern const TAwakeService AwakeServices[3];
// How the inhibit names its holder and says why.
extern const char* const AwakeApplication;
extern const char* const AwakeReason;

// An inhibit that a service granted after its question had run out of time.
struct TLateInhibit {
  const TAwakeService* Service;
  std::string Owner;
  uint32_t Cookie;
};

// The session bus as the hold uses it: GDBus in the program, a fake in unit
// tests. Every call that goes out may throw (an error, no answer in time).
class TAwakeBus {
public:
  virtual ~TAwakeBus() = default;
  // The unique name that owns Service now, "" when nobody does.
  virtual std::string Owner(const TAwakeService& Service) = 0;
  // Asks Owner, which serves Service, for an inhibit; its cookie. A question
  // that runs out of time throws but goes on: a cookie granted after that
  // comes through LateInhibits.
  virtual uint32_t Inhibit(const TAwakeService& Service, const std::string& Owner) = 0;
  // Quiet when Owner has left the bus: its inhibits went with it.
  virtual void UnInhibit(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie) = 0;
  // True once after any of the services gained or lost an owner. Reads what
  // the bus has already said; sends nothing.
  virtual bool OwnersChanged() = 0;
  // The inhibits granted late since the last call, each told once. Reads
  // what the bus has already said; sends nothing.
  virtual std::vector<TLateInhibit> LateInhibits() = 0;
};

// The X server's own screensaver, display sleep included, suspended for as
// long as the suspension lasts, and no longer than the program's connection.
class TScreenSaverSuspension {
public:
  virtual ~TScreenSaverSuspension() = default;
  // Throws when the X server cannot be asked.
  virtual void Suspend() = 0;
  virtual void Resume() noexcept = 0;
};

// Game mode keeps the screen awake: the X server's screensaver suspended and
// one inhibit on the first service that has an owner, from the first check
// that finds game mode on to its end. Every inhibit a service grants is
// given back, one granted late included; no more than one is kept. Nothing
// here ever stops game mode: a failure to hold and one to give back are each
// logged once in the run, and no service at all is normal.
class TScreenAwake {
public:
  // Holds nothing.
  TScreenAwake() = default;
  TScreenAwake(std::unique_ptr<TAwakeBus> Bus, std::unique_ptr<TScreenSaverSuspension> ScreenSaver)
      : Bus(std::move(Bus)), ScreenSaver(std::move(ScreenSaver))
  {
  }
  // The moved-from one holds nothing and has nothing to give back.
  TScreenAwake(TScreenAwake&& Other) noexcept;
  TScreenAwake& operator=(TScreenAwake&& Other) noexcept;
  ~TScreenAwake() { Release(); }

  // Each check while game mode is on. The first holds; later ones send
  // nothing unless an owner changed or a late answer came: then a holder
  // that left is replaced (by the same service once it is back, or the next
  // in order), and a game mode that holds no inhibit asks again or keeps the
  // one granted late.
  void Keep(const TLogSink& Log);
  // Game mode has ended, or the program is on its way out: what is held is
  // given back, once.
  void Release(const TLogSink& Log = nullptr) noexcept;
  // Each check outside game mode: an inhibit granted late is given back.
  // Sends nothing unless one came.
  void Settle(const TLogSink& Log) noexcept;

  // Between Keep and Release.
  bool Kept() const { return Active; }
  // The service that holds the inhibit, or none.
  const TAwakeService* Holder() const { return HeldBy; }

private:
  void Take(TScreenAwake& Other) noexcept;
  void Ask(const TLogSink& Log);
  bool HolderStays(const TLogSink& Log);
  void GiveBack(const TAwakeService& Service, const std::string& Owner, uint32_t Cookie,
                const TLogSink& Log) noexcept;
  void Warn(const TLogSink& Log, const std::string& What);
  void WarnRelease(const TLogSink& Log, const std::string& What) noexcept;
  std::unique_ptr<TAwakeBus> Bus;
  std::unique_ptr<TScreenSaverSuspension> ScreenSaver;
  bool Active = false;
  bool Suspended = false;
  const TAwakeService* HeldBy = nullptr;
  std::string HolderName;
  uint32_t Cookie = 0;
  // The holder's owner could not be asked: asked again at the next check.
  bool OwnerUnsure = false;
  bool BusWarned = false;
  bool ReleaseWarned = false;
  bool ScreenSaverWarned = false;
};
