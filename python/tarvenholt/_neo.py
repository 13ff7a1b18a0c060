"""The recording and an extraction as a neo Block."""


def to_neo(recording, extraction=None):
    import neo
    import numpy as np
    import quantities as pq

    block = neo.Block(name=recording.path.rsplit("/", 1)[-1], description=recording.comment,
                      file_origin=recording.path, rec_datetime=recording.start)
    seg = neo.Segment(name="recording")
    block.segments.append(seg)
    scale = recording.volts_per_bit or 1.0
    rate = recording.rate * pq.Hz
    for name in recording.names:
        values = recording.samples(name).astype(np.float32) * np.float32(scale)
        sig = neo.AnalogSignal(values.reshape(-1, 1), units="mV", sampling_rate=rate, name=name)
        seg.analogsignals.append(sig)
    duration = recording.samples_per_channel / recording.rate if recording.rate else 0.0
    if extraction is not None:
        for unit in extraction.units:
            stop = max(duration, float(unit.spikes[-1]) if len(unit.spikes) else 0.0)
            train = neo.SpikeTrain(unit.spikes * pq.s, t_stop=stop * pq.s, name=unit.name,
                                   annotations={"nerve": unit.nerve, "unit": unit.unit})
            seg.spiketrains.append(train)
            b = unit.bursts
            epoch = neo.Epoch(times=b[:, 0] * pq.s, durations=(b[:, 1] - b[:, 0]) * pq.s,
                              labels=np.array(["burst"] * len(b), dtype="U5"),
                              name=unit.name + " bursts")
            seg.epochs.append(epoch)
    block.create_relationship()
    return block
