#pragma once
// The transport as the engine holds it: while one exists (scripts created it and have not shut
// it down) it is the engine's network interface. The interface adds nothing beyond its virtual
// destructor.
//
// The slot (GetINetwork, SetINetwork): null until the network module installs its
// implementation and null again after its clean-up; the transport installs itself when scripts
// create it and empties the slot when it shuts down. Callers check for null and fall back; no
// accessor logs. Setters run on the main thread; getters take no lock.

class INetwork
{
public:
    virtual ~INetwork() = default;
};

INetwork* GetINetwork();
void SetINetwork(INetwork* value);
