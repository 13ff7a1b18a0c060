"""The recording and an extraction as a neo Block."""


def _quantity_unit(unit, pq):
    """The unit as quantities spells it ("µV" as "uV"); a unit it does not
    know, or none, is dimensionless (the text stays in the signal's
    annotations)."""
    text = unit.replace(" ", "").replace("\u00b5", "u").replace("\u03bc", "u")
    if not text:
        return pq.dimensionless
    try:
        return pq.Quantity(1.0, text).units
    except (LookupError, ValueError, SyntaxError, TypeError):
        return pq.dimensionless


def to_neo(recording, extraction=None):
    import neo
    import numpy as np
    import quantities as pq

    block = neo.Block(name=recording.path.rsplit("/", 1)[-1], description=recording.comment,
                      file_origin=recording.path, rec_datetime=recording.start)
    seg = neo.Segment(name="recording")
    block.segments.append(seg)
    rate = recording.rate * pq.Hz
    for i, (name, unit) in enumerate(zip(recording.names, recording.units)):
        values = recording.physical(i)
        sig = neo.AnalogSignal(values.reshape(-1, 1), units=_quantity_unit(unit, pq),
                               sampling_rate=rate, name=name, unit_text=unit)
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
